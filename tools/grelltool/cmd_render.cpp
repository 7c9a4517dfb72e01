// grelltool render SWP --out FILE.png [--size WxH] [--camera X,Y,Z,YAW,PITCH] [--shadows]
// [--no-objects] and
// the load options of "info" (--detail, --no-nonvisible, --bumpmaps, --verbose)
//
// Loads the level whose .swp file is given (the .grf and .pid are found as the window finds
// them) in a headless GL context (EGL on Mesa's surfaceless platform) and draws the
// window's frame: terrain update, clear to the fog colour, camera, lights and the scene pass,
// from the player start or the given camera. With --shadows the frame's object shadows are
// rendered first, as with "Object Shadows" on. The picture is written as an RGB PNG.
#include <GL/gl.h>
#include <GL/glext.h>
#include <png.h>

#include <charconv>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gl/glh_extensions.h"
#include "platform/files.h"
#include "render/camera.h"
#include "render/level_load.h"
#include "render/render_state.h"
#include "render/scene_frame.h"
#include "render/shadow/shadow.h"
#include "render/static_batches.h"
#include "render/terrain/terrain_texture_pool.h"
#include "scene/view_settings.h"
#include "tools/grelltool/cmd_level_load.h"
#include "tools/grelltool/subcommand.h"

namespace {

struct RenderArgs {
    LevelLoadArgs load;
    std::string out;
    std::string size = "800x600";
    std::string camera;
    bool shadows = false;
    bool noObjects = false;
};

constexpr int kMaxSide = 8192;

// Up to this many pixels the picture is drawn by Mesa's software rasterizer on this thread
// alone. Before its one frame the picture bakes dozens of ground textures and uploads the
// textures of their objects, and each bake's copy and each mipmap level the driver builds
// waits for the rasterizer's worker threads to take the work and hand it back; on so small
// a frame those hand-overs cost more than the threads save (about twice the time of the
// whole command), and the frame's own uploads hand over as often: measured again with the
// bakes copied together, two threads took about a third off the bakes but added as much to
// the frame. Larger pictures keep the threads for their frame.
constexpr long kSingleThreadPixels = 2048L * 2048L;

// Before the GL context exists: the rasterizer reads its thread count once, when the driver
// starts. A count the user set is left alone, as is every other driver.
void PreferSingleThreadRasterizer(int width, int height) {
    if (static_cast<long>(width) * height <= kSingleThreadPixels)
        setenv("LP_NUM_THREADS", "0", /*overwrite=*/0);
}

// Numbers in the C form whatever the locale: from_chars never looks at it.
bool ParseFloat(std::string_view text, float& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool ParseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    const std::string_view w(text.data(), x);
    const std::string_view h(text.data() + x + 1, text.size() - x - 1);
    auto r1 = std::from_chars(w.data(), w.data() + w.size(), width);
    auto r2 = std::from_chars(h.data(), h.data() + h.size(), height);
    return r1.ec == std::errc() && r1.ptr == w.data() + w.size() && r2.ec == std::errc() &&
           r2.ptr == h.data() + h.size() && width >= 1 && height >= 1 && width <= kMaxSide &&
           height <= kMaxSide;
}

bool ParseCamera(const std::string& text, float out[5]) {
    size_t start = 0;
    for (int i = 0; i < 5; ++i) {
        const size_t comma = text.find(',', start);
        const bool last = i == 4;
        if (last != (comma == std::string::npos))
            return false;
        const size_t end = last ? text.size() : comma;
        // NaN or infinity would only give an empty picture.
        if (!ParseFloat(std::string_view(text).substr(start, end - start), out[i]) ||
            !std::isfinite(out[i]))
            return false;
        start = end + 1;
    }
    return true;
}

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// `rgba` is GL's read-back: bottom row first, four bytes a pixel. The PNG is top row first.
bool EncodePng(const std::vector<uint8_t>& rgba, int width, int height,
               std::vector<uint8_t>& png_bytes) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rgba.data() + static_cast<size_t>(height - 1 - y) * width * 4;
        uint8_t* dst = rows.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[4 * x];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x + 2];
        }
    }
    std::vector<png_bytep> rowPointers(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rowPointers[static_cast<size_t>(y)] = rows.data() + static_cast<size_t>(y) * width * 3;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &png_bytes, AppendPngBytes, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The fastest zlib level and one filter for every row: the picture is a check of what is
    // drawn, written once and looked at. The default level takes longer than drawing it, and
    // trying every filter on every row (libpng's default) takes longer than compressing; the
    // left-neighbour filter alone makes a file a few per cent larger in about half the time.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_rows(png, info, rowPointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The picture's own colour and depth target in the load's GL context (that context's
// surface is only big enough for the load), so the textures the load made are at hand.
class PictureTarget {
public:
    bool Create(int width, int height, std::string& error) {
        if (!HasExtensions(" GL_EXT_framebuffer_object ")) {
            error = "the GL driver has no framebuffer objects";
            return false;
        }
        const GlhEntryPoints& gl = Glh();
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &maxSize);
        if (width > maxSize || height > maxSize) {
            error = "the picture is larger than the GL driver allows (" + std::to_string(maxSize) +
                    " pixels a side)";
            return false;
        }
        gl.glGenFramebuffersEXT(1, &framebuffer_);
        gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
        gl.glGenRenderbuffersEXT(2, buffers_);
        gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, buffers_[0]);
        gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
        gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                        GL_RENDERBUFFER_EXT, buffers_[0]);
        gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, buffers_[1]);
        gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width, height);
        gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                        GL_RENDERBUFFER_EXT, buffers_[1]);
        gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
        const bool complete =
            gl.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
        gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        if (!complete)
            error = "cannot make a " + std::to_string(width) + " x " + std::to_string(height) +
                    " picture target";
        return complete;
    }
    ~PictureTarget() {
        const GlhEntryPoints& gl = Glh();
        if (framebuffer_ != 0 && gl.glDeleteFramebuffersEXT != nullptr) {
            gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            gl.glDeleteFramebuffersEXT(1, &framebuffer_);
            gl.glDeleteRenderbuffersEXT(2, buffers_);
        }
    }
    GLuint Framebuffer() const { return framebuffer_; }

    std::vector<uint8_t> Read(int width, int height) const {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        Glh().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        Glh().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        return pixels;
    }

private:
    GLuint framebuffer_ = 0;
    GLuint buffers_[2] = {0, 0};
};

int RunRender(const RenderArgs& args) {
    int width = 0, height = 0;
    if (!ParseSize(args.size, width, height))
        return UsageFailure("--size must be WxH with sides from 1 to 8192, not '" + args.size +
                            "'");
    float camera[5] = {};
    const bool cameraGiven = !args.camera.empty();
    if (cameraGiven && !ParseCamera(args.camera, camera))
        return UsageFailure("--camera must be X,Y,Z,YAW,PITCH with finite numbers, not '" +
                            args.camera + "'");

    // The load makes the headless GL context (EGL, surfaceless Mesa) and leaves it current.
    PreferSingleThreadRasterizer(width, height);
    std::string error;
    if (!LoadLevelForTool(args.load, &error, nullptr, ToolGl::Headless))
        return SubcommandFailure(error);
    InitRenderContext();
    // One picture: placing the objects into buffers first would cost more than it saves.
    SetStaticBatching(false);
    std::vector<uint8_t> pixels;
    {
        PictureTarget target;
        if (!target.Create(width, height, error)) {
            KillModels();
            return SubcommandFailure(error);
        }
        if (cameraGiven) {
            Camera& c = GetCamera();
            c.position = {camera[0], camera[1], camera[2]};
            c.yaw = camera[3];
            c.pitch = camera[4];
        }
        // A still picture: the clouds and scrolling textures at their starting place.
        GetRenderState().frameClock = 0.0;
        GetRenderState().pickInProgress = false;
        if (args.noObjects)
            GetViewSettings().categoryMask = 0;
        if (args.shadows) {
            InstallShadows();
            GetViewSettings().objectShadows = true;
            UpdateShadows();
        }
        // The picture is the one the window shows once its ground has settled: the ground
        // refined and every texture the picture shows baked, without drawing the scene
        // frame after frame until then.
        StoreViewportSize(width, height);
        PrepareFirstView(/*onlyInView=*/true);
        DrawLevelFrame(width, height, target.Framebuffer());
        glFinish();
        pixels = target.Read(width, height);
    }
    KillModels();
    DeleteShadowTextures();
    DeleteTerrainTexturePool();

    std::vector<uint8_t> png;
    if (!EncodePng(pixels, width, height, png))
        return SubcommandFailure("cannot encode the picture");
    if (!WriteFileAtomically(args.out, png, &error))
        return SubcommandFailure("cannot write '" + args.out + "': " + error);
    const Camera& c = GetCamera();
    std::printf("%s: %d x %d, camera %.1f,%.1f,%.1f,%.1f,%.1f\n", args.out.c_str(), width, height,
                c.position.x, c.position.y, c.position.z, c.yaw, c.pitch);
    return 0;
}

SubcommandEntry SetupRender(CLI::App& app) {
    auto args = std::make_shared<RenderArgs>();
    CLI::App* cmd = app.add_subcommand(
        "render", "Draw a level from the player start (or a given camera) into a PNG picture");
    AddLevelLoadOptions(cmd, args->load);
    OutputFile(cmd->add_option("--out", args->out, "the .png file to write")->required(), ".png");
    cmd->add_option("--size", args->size, "picture size in pixels, WxH")
        ->type_name("WxH")
        ->capture_default_str();
    cmd->add_option("--camera", args->camera,
                    "camera position, yaw and pitch in degrees: X,Y,Z,YAW,PITCH (default: the "
                    "level's player start)")
        ->type_name("X,Y,Z,YAW,PITCH");
    cmd->add_flag("--shadows", args->shadows, "render the object shadows (\"Object Shadows\" on)");
    cmd->add_flag("--no-objects", args->noObjects,
                  "draw no object, only the sky and the ground (every \"Display geometry types\" "
                  "item off)");
    return {cmd, [args] { return RunRender(*args); }};
}

}  // namespace

GRELL_SUBCOMMAND("render", SetupRender);
