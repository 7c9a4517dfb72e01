// A GL context without a window, for the headless tool, the benchmarks and the GL tests:
// Mesa's surfaceless EGL platform, compatibility profile, drawing into an off-screen pbuffer
// of the asked size (RGBA8 with a depth buffer), so framebuffer 0 is a real target and
// pixels can be read back. GL and EGL only.
//
//   HeadlessGl gl(64, 64);
//   ASSERT_TRUE(gl.Ok()) << gl.Error();
//   gl.MakeCurrent();
//   ... draw ...
//   auto [r, g, b, a] = gl.ReadPixel(10, 20);
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class HeadlessGl {
public:
    // Creates the context and makes it current. Check Ok() before using it.
    HeadlessGl(int width, int height);
    ~HeadlessGl();
    HeadlessGl(const HeadlessGl&) = delete;
    HeadlessGl& operator=(const HeadlessGl&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Makes this context and its pbuffer current on the calling thread.
    bool MakeCurrent();
    // Leaves the calling thread without a current context, so that another thread can make
    // this one current.
    void Release();

    // RGBA bytes of one pixel of framebuffer 0 (x from the left, y from the bottom, as GL
    // counts). Out-of-range coordinates give all zeros.
    std::array<uint8_t, 4> ReadPixel(int x, int y) const;
    // The whole framebuffer, bottom row first, 4 bytes per pixel.
    std::vector<uint8_t> ReadPixels() const;

    // Whether the context's extension string names `extension` exactly.
    static bool HasExtension(const char* extension);

private:
    bool Fail(const std::string& what);

    int width_ = 0;
    int height_ = 0;
    bool ok_ = false;
    std::string error_;
    void* display_ = nullptr;
    void* surface_ = nullptr;
    void* context_ = nullptr;
};
