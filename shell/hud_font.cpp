#include "shell/hud_font.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "platform/c_format.h"

namespace {

constexpr int kHudFirst = 32;
constexpr int kHudCount = 96;
constexpr size_t kMaxText = 4095;  // the shared 4096-byte formatting buffer

GLuint g_hudBase = 0;
std::unique_ptr<QFont> g_hudFont;
std::unique_ptr<QFontMetrics> g_hudMetrics;

QFont MakeFont(const char* family, int pixelHeight, int weight) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelHeight);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// One glyph as a glBitmap: rows bottom-up, most significant bit first, byte-aligned.
void CompileGlyph(const QFont& font, const QFontMetrics& metrics, int code) {
    const QChar ch(static_cast<char16_t>(code));
    const int advance = code < 32 ? 0 : metrics.horizontalAdvance(ch);
    const QRect box = code < 32 ? QRect() : metrics.boundingRect(ch);
    if (box.isEmpty()) {
        // Some drivers drop a bitmap without data from a list; give it one empty byte.
        static const GLubyte kEmpty = 0;
        glBitmap(0, 0, 0.0f, 0.0f, static_cast<GLfloat>(advance), 0.0f, &kEmpty);
        return;
    }
    const int w = box.width() + 2;
    const int h = box.height() + 2;
    const int penX = 1 - box.x();
    const int baseline = 1 - box.y();
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(penX, baseline, QString(ch));
    }
    const int rowBytes = (w + 7) / 8;
    std::vector<GLubyte> bits(static_cast<size_t>(rowBytes) * h, 0);
    for (int row = 0; row < h; ++row) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(h - 1 - row));
        for (int x = 0; x < w; ++x) {
            if (qAlpha(line[x]) >= 128) {
                bits[static_cast<size_t>(row) * rowBytes + x / 8] |=
                    static_cast<GLubyte>(0x80 >> (x % 8));
            }
        }
    }
    glBitmap(w, h, static_cast<GLfloat>(penX), static_cast<GLfloat>(h - baseline),
             static_cast<GLfloat>(advance), 0.0f, bits.data());
}

std::string Clip(std::string text) {
    if (text.size() > kMaxText)
        text.resize(kMaxText);
    return text;
}

void RasterPosition(GLfloat& x, GLfloat& y) {
    GLfloat pos[4] = {0, 0, 0, 0};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, pos);
    x = pos[0];
    y = pos[1];
}

}  // namespace

GLuint BuildBitmapFontLists(const char* family, int pixelHeight, int weight, int first, int count) {
    const QFont font = MakeFont(family, pixelHeight, weight);
    const QFontMetrics metrics(font);
    const GLuint base = glGenLists(count);
    if (base == 0)
        return 0;
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < count; ++i) {
        glNewList(base + i, GL_COMPILE);
        CompileGlyph(font, metrics, first + i);
        glEndList();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return base;
}

void BuildHudFont() {
    DeleteHudFont();
    g_hudFont = std::make_unique<QFont>(MakeFont("Arial", 14, 500));
    g_hudMetrics = std::make_unique<QFontMetrics>(*g_hudFont);
    g_hudBase = BuildBitmapFontLists("Arial", 14, 500, kHudFirst, kHudCount);
}

void DeleteHudFont() {
    if (g_hudBase != 0)
        glDeleteLists(g_hudBase, kHudCount);
    g_hudBase = 0;
    g_hudMetrics.reset();
    g_hudFont.reset();
}

bool HudFontBuilt() {
    return g_hudBase != 0;
}

int HudTextWidth(const std::string& text) {
    return g_hudMetrics ? g_hudMetrics->horizontalAdvance(QString::fromLatin1(text)) : 0;
}

int HudTextHeight() {
    return g_hudMetrics ? g_hudMetrics->height() : 0;
}

void DrawHudText(const std::string& text) {
    if (g_hudBase == 0)
        return;
    for (unsigned char c : text) {
        if (c >= kHudFirst && c < kHudFirst + kHudCount)
            glCallList(g_hudBase + (c - kHudFirst));
    }
}

void DrawLabel(const char* format, ...) {
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    const std::string text = Clip(FormatCV(format, args));
    va_end(args);
    GLfloat x = 0, y = 0;
    RasterPosition(x, y);
    const int w = HudTextWidth(text);
    const int h = HudTextHeight();
    glRectf(x - 4, y - 4, x + w + 3, y + h - 1);
    DrawHudText(text);
}

void DrawTextBlockText(const std::string& text) {
    GLfloat x0 = 0, y0 = 0;
    RasterPosition(x0, y0);
    for (unsigned char c : text) {
        GLfloat x = 0, y = 0;
        RasterPosition(x, y);
        if (c == '\n') {
            glRasterPos2f(x0, y - 18.0f);
        } else if (c == '\t') {
            const int column = static_cast<int>(x - x0);
            glRasterPos2f(x0 + static_cast<GLfloat>((column / 100 + 1) * 100), y);
        } else {
            DrawHudText(std::string(1, static_cast<char>(c)));
        }
    }
}

void DrawTextBlock(const char* format, ...) {
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    const std::string text = Clip(FormatCV(format, args));
    va_end(args);
    DrawTextBlockText(text);
}

void DrawLoadingText(int x, int y) {
    const GLuint base = BuildBitmapFontLists("Arial", 64, QFont::Bold, 0, 128);
    if (base == 0)
        return;
    glRasterPos2i(x, y);
    const char* text = "Loading...";
    glListBase(base);
    glCallLists(10, GL_UNSIGNED_BYTE, text);
    glListBase(0);
    glFlush();
    glDeleteLists(base, 128);
}
