#include "shell/hud_font.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/c_format.h"
#include "shell/help_texts.h"

namespace {

constexpr int kHudFirst = 32;
constexpr int kHudCount = 96;
constexpr size_t kMaxText = 4095;  // the shared 4096-byte formatting buffer

// The layout the help pages are written for: an 800-pixel picture, the help box 40 pixels
// in from its edges, the pages from x 80 and the start text from x 100.
constexpr int kLayoutWidth = 800;
constexpr int kHelpBoxRight = kLayoutWidth - 40;
constexpr int kPageLeft = 80;
constexpr int kStartTextLeft = 100;
constexpr int kLineStep = 18;
constexpr int kTabStep = 100;
constexpr int kHudPixels = 14;
constexpr int kSmallestHudPixels = 6;

GLuint g_hudBase = 0;
double g_hudScale = 1.0;
std::unique_ptr<QFont> g_hudFont;
std::unique_ptr<QFontMetrics> g_hudMetrics;

int Scaled(int pixels, double scale) {
    return static_cast<int>(std::lround(pixels * scale));
}

// The named faces in turn; the style hint only when none of them is there, since with it Qt
// prefers the desktop's sans serif face over a metric twin of the first name.
QFont MakeFont(std::span<const char* const> families, int pixelHeight, int weight) {
    QStringList names;
    for (const char* f : families)
        names << QString::fromLatin1(f);
    QFont font;
    font.setFamilies(names);
    font.setPixelSize(pixelHeight);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Widest line of `text` laid out with tab stops `tab` apart, as DrawTextBlock does.
int BlockWidth(const QFontMetrics& metrics, const std::string& text, int tab) {
    int widest = 0;
    int x = 0;
    for (unsigned char c : text) {
        if (c == '\n') {
            x = 0;
        } else if (c == '\t') {
            x = (x / tab + 1) * tab;
        } else if (c >= kHudFirst && c < kHudFirst + kHudCount) {
            x += metrics.horizontalAdvance(QChar(static_cast<char16_t>(c)));
        }
        widest = std::max(widest, x);
    }
    return widest;
}

// True when the start text and every help page stay inside the help box of an 800-pixel
// picture drawn at `scale`.
bool HelpFits(const QFontMetrics& metrics, double scale) {
    const int tab = Scaled(kTabStep, scale);
    if (BlockWidth(metrics, kStartText, tab) > Scaled(kHelpBoxRight - kStartTextLeft, scale))
        return false;
    for (int page = 1; page <= 4; ++page) {
        if (BlockWidth(metrics, HelpPageText(page), tab) > Scaled(kHelpBoxRight - kPageLeft, scale))
            return false;
    }
    return true;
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

GLuint BuildBitmapFontLists(const QFont& font, int first, int count) {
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

void BuildHudFont(double scale) {
    BuildHudFontFrom(kHudFamilies, scale);
}

void BuildHudFontFrom(std::span<const char* const> families, double scale) {
    DeleteHudFont();
    g_hudScale = scale > 0.0 ? scale : 1.0;
    int pixels = Scaled(kHudPixels, g_hudScale);
    auto font = std::make_unique<QFont>(MakeFont(families, pixels, 500));
    while (pixels > kSmallestHudPixels && !HelpFits(QFontMetrics(*font), g_hudScale))
        font->setPixelSize(--pixels);
    g_hudFont = std::move(font);
    g_hudMetrics = std::make_unique<QFontMetrics>(*g_hudFont);
    g_hudBase = BuildBitmapFontLists(*g_hudFont, kHudFirst, kHudCount);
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

double HudFontScale() {
    return g_hudScale;
}

int HudFontPixelSize() {
    return g_hudFont ? g_hudFont->pixelSize() : 0;
}

std::string HudFontFamily() {
    return g_hudFont ? QFontInfo(*g_hudFont).family().toStdString() : std::string();
}

int HudTextBlockWidth(const std::string& text) {
    return g_hudMetrics ? BlockWidth(*g_hudMetrics, text, Scaled(kTabStep, g_hudScale)) : 0;
}

int HudTextWidth(const std::string& text) {
    // The sum of the glyph lists' own whole-pixel advances, which is what the text takes on
    // screen; the string's advance rounds once at the end and can come out shorter.
    int width = 0;
    if (g_hudMetrics) {
        for (unsigned char c : text) {
            if (c >= kHudFirst && c < kHudFirst + kHudCount)
                width += g_hudMetrics->horizontalAdvance(QChar(static_cast<char16_t>(c)));
        }
    }
    return width;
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
    // The box's margins grow with the font's scale.
    const float four = static_cast<float>(Scaled(4, g_hudScale));
    const float three = static_cast<float>(Scaled(3, g_hudScale));
    const float one = static_cast<float>(Scaled(1, g_hudScale));
    glRectf(x - four, y - four, x + w + three, y + h - one);
    DrawHudText(text);
}

void DrawTextBlockText(const std::string& text) {
    GLfloat x0 = 0, y0 = 0;
    RasterPosition(x0, y0);
    for (unsigned char c : text) {
        GLfloat x = 0, y = 0;
        RasterPosition(x, y);
        if (c == '\n') {
            glRasterPos2f(x0, y - static_cast<GLfloat>(Scaled(kLineStep, g_hudScale)));
        } else if (c == '\t') {
            const int column = static_cast<int>(x - x0);
            const int tab = Scaled(kTabStep, g_hudScale);
            glRasterPos2f(x0 + static_cast<GLfloat>((column / tab + 1) * tab), y);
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

void DrawLoadingText(int x, int y, double scale) {
    const GLuint base = BuildBitmapFontLists(
        MakeFont(kHudFamilies, Scaled(64, scale), QFont::Bold),
        0, 128);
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
