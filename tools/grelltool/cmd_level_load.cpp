#include "tools/grelltool/cmd_level_load.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "gl/headless_gl.h"
#include "gl/texture_upload.h"
#include "levelfiles/level_files.h"
#include "levelfiles/level_location.h"
#include "levelfiles/load_options.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "render/level_load.h"
#include "tools/grelltool/path_args.h"

namespace {

// Passes message boxes and file choices to the tool's platform and keeps the debugger
// output (shown only with --verbose).
class CapturingPlatform : public Platform {
public:
    CapturingPlatform(Platform& inner, bool echo) : inner_(inner), echo_(echo) {}
    MsgResult ShowMessageBox(const MessageBoxRequest& r) override {
        return inner_.ShowMessageBox(r);
    }
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest& r) override {
        return inner_.ChooseOpenFile(r);
    }
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest& r) override {
        return inner_.ChooseSaveFile(r);
    }
    void DebugOutput(const std::string& text) override {
        captured += text;
        if (echo_)
            inner_.DebugOutput(text);
    }
    std::string captured;

private:
    Platform& inner_;
    bool echo_;
};

// The headless GL context of a command that draws, kept for the rest of the run.
std::unique_ptr<HeadlessGl> g_context;
std::thread g_contextMaker;

// The first texture whose mipmaps the driver builds has it build its mipmap generation
// (Mesa's software rasterizer compiles it: about as long as the whole load), and every
// picture uploads such textures. One small texture made and deleted on the context's own
// thread pays for that beside the load, up to the load's first use of the context (the sky's
// texture, as the objects are placed); from there the load waits for what the picture would
// have waited for later. It leaves no state behind: the texture's name is free again and no
// texture stays bound.
void PrepareMipmapGeneration() {
    constexpr int kSide = 64;
    const std::vector<uint8_t> texels(4 * kSide * kSide, 128);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB5, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    glFinish();
}

bool FinishContext() {
    if (g_contextMaker.joinable())
        g_contextMaker.join();
    return g_context->MakeCurrent();
}

const std::map<std::string, int> kDetails = {
    {"low", 32}, {"medium", 64}, {"high", 128}, {"maximum", 256}};

}  // namespace

void AddLevelLoadOptions(CLI::App* cmd, LevelLoadArgs& args) {
    LevelSwpFile(
        cmd->add_option("SWP", args.swp, "the level's .swp file (.grf and .pid are found from it)")
            ->required());
    cmd->add_option("--detail", args.detail, "texture detail: low, medium, high or maximum")
        ->check(CLI::IsMember({"low", "medium", "high", "maximum"}));
    cmd->add_flag("--no-nonvisible", args.noNonVisible,
                  "leave out the non-visible objects (triggers, sounds, physics, occlusion)");
    cmd->add_flag("--bumpmaps", args.bumpmaps, "load the bump maps of materials");
    cmd->add_flag("--verbose", args.verbose, "show the load's debugger output on stderr");
}

bool LoadLevelForTool(const LevelLoadArgs& args, std::string* error, std::string* debugText,
                      ToolGl gl) {
    const DerivedLevelPaths paths = DeriveLevelPaths(ReadInstallSettings(), args.swp);
    for (const std::string& path : {args.swp, paths.grfPath, paths.pidPath}) {
        std::string why;
        std::optional<OpenedFile> file = OpenRegularFile(path, kNoSizeLimit, &why);
        if (!file) {
            // A name that is there but is no file to read (a pipe, a device) says what it is.
            std::error_code ec;
            if (!std::filesystem::exists(path, ec)) {
                *error = "level file not found: " + path;
            } else {
                *error = "cannot read '" + path + "': " + ReasonWithoutPath(why, path);
            }
            return false;
        }
        ::close(file->fd);
    }
    LevelFiles& files = CurrentLevelFiles();
    files.swpPath = ResolvePathCase(args.swp);
    files.grfPath = paths.grfPath;
    files.pidPath = paths.pidPath;
    files.levelName = paths.levelName;

    LoadOptions& options = GetLoadOptions();
    options.MaxTexDim = kDetails.at(args.detail);
    options.loadNonVisible = !args.noNonVisible;
    options.loadBumpmaps = args.bumpmaps;

    // The sky's texture is uploaded while the level loads, so a command that draws needs its
    // context by then. Making it (the driver's start mostly) takes about as long as reading
    // the level's files, so it is made on a thread of its own while the load reads them, and
    // the load's first question for a context waits for it.
    if (gl == ToolGl::Headless && !g_context && !g_contextMaker.joinable()) {
        g_contextMaker = std::thread([] {
            g_context = std::make_unique<HeadlessGl>(16, 16);
            if (g_context->Ok())
                PrepareMipmapGeneration();
            g_context->Release();
        });
        SetPendingGlContext(FinishContext);
    }

    Platform& previous = CurrentPlatform();
    CapturingPlatform capture(previous, args.verbose);
    SetPlatform(&capture);
    const bool loaded = InitModels();
    SetPlatform(&previous);
    if (gl == ToolGl::Headless) {
        GlContextCurrent();  // a load that failed early never asked
        if (!g_context->Ok()) {
            // The load went on without one (nothing was uploaded); what it built is let go.
            if (loaded)
                KillModels();
            *error = "no GL context for the load: " + g_context->Error();
            return false;
        }
    }
    if (debugText)
        *debugText = capture.captured;
    if (!loaded) {
        *error = LevelLoadFailureLine();
        return false;
    }
    if (args.reportTextureNotice)
        ReportLevelTextureNotice();
    return true;
}

std::string LevelLoadFailureLine() {
    // The message box's two lines, the failure and why, on the tool's one line.
    std::string failure = LevelLoadFailure();
    const size_t lineEnd = failure.find('\n');
    if (lineEnd != std::string::npos)
        failure.replace(lineEnd, 1, ": ");
    return failure.empty() ? "the level could not be loaded" : failure;
}

void ReportLevelTextureNotice() {
    const std::string& notice = LevelTextureNotice();
    if (!notice.empty())
        std::fprintf(stderr, "grelltool: warning: %s\n", notice.c_str());
}
