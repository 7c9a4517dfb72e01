/*
 * Checks how extension requests are parsed, matched against the driver's strings and turned into
 * entry points, without a real GL context. A fake driver answers from globals that each test sets
 * before its first request, because the combined extension text is built once and then kept. The
 * fixture restores those globals and installs the driver again before each test.
 */
#include "gl/glh_extensions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// A fake driver: its strings and the entry points it can resolve.
const char* g_gl = "";
const char* g_ws = nullptr;
const char* g_version = "2.1 Mesa";
std::set<std::string> g_missingProcs;

int g_dummy = 0;
// The address only stands for "resolved": the tests compare it with null and must not call through
// it.
void* FakeProc(const char* name) {
    return g_missingProcs.count(name) ? nullptr : static_cast<void*>(&g_dummy);
}
// The lambdas read the globals when called, so a test changes the answers without installing
// another driver.
const GlhDriver kFake{[] { return g_gl; }, [] { return g_ws; }, [] { return g_version; }, FakeProc};

class GlhTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_gl = "";
        g_ws = nullptr;
        g_version = "2.1 Mesa";
        g_missingProcs.clear();
        GlhSetDriver(&kFake);
    }
    void TearDown() override { GlhSetDriver(nullptr); }
};

TEST_F(GlhTest, CombinedTextAddsWindowSystemStringAndBlanks) {
    g_gl = "GL_A GL_B";
    g_ws = "GLX_C";
    EXPECT_TRUE(HasExtensions(nullptr));
    EXPECT_EQ(CombinedExtensionText(), "GL_A GL_B GLX_C ");
    // Built once: later driver changes are not seen.
    g_gl = "GL_Z";
    EXPECT_TRUE(HasExtensions(nullptr));
    EXPECT_EQ(CombinedExtensionText(), "GL_A GL_B GLX_C ");
}

TEST_F(GlhTest, CombineWithoutMultitextureIsUnsupported) {
    g_gl = "GL_EXT_texture_env_combine GL_EXT_blend_color";
    // The combine extension is present, so only the absent name may appear in the unsupported
    // text, followed by a blank.
    EXPECT_FALSE(HasExtensions(" GL_EXT_texture_env_combine GL_ARB_multitexture "));
    EXPECT_EQ(UnsupportedExtensions(), "GL_ARB_multitexture ");
    EXPECT_TRUE(HasExtensions(" GL_EXT_blend_color "));
    EXPECT_EQ(UnsupportedExtensions(), "");  // emptied by every call
    EXPECT_NE(Glh().glBlendColorEXT, nullptr);
}

TEST_F(GlhTest, APrefixOfALongerNameIsNotFound) {
    g_gl = "GL_ARB_texture_env_dot3";  // the last name: found through the added blank
    // A plain substring search would match here, since the driver's longer name starts with this
    // one.
    EXPECT_FALSE(HasExtensions("GL_ARB_texture_env"));
    EXPECT_TRUE(HasExtensions("\tGL_ARB_texture_env_dot3\n"));
}

TEST_F(GlhTest, EntryPointsAreAllOrNothing) {
    g_gl = "GL_ARB_multitexture GL_ARB_texture_compression";
    g_missingProcs = {"glMultiTexCoord4svARB"};
    EXPECT_FALSE(HasExtensions(" GL_ARB_multitexture "));
    // The fake resolves this name, yet one missing sibling must leave the whole group null.
    EXPECT_EQ(Glh().glActiveTextureARB, nullptr);
    EXPECT_EQ(GlhProc("glMultiTexCoord1dARB"), nullptr);
    EXPECT_TRUE(HasExtensions(" GL_ARB_texture_compression "));
    EXPECT_NE(Glh().glCompressedTexImage2DARB, nullptr);
}

TEST_F(GlhTest, UnknownNamesAndVersionPseudoName) {
    g_gl = "GL_EXT_texture_compression GL_NV_something";
    // The driver lists both names, but that alone does not make them supported.
    EXPECT_FALSE(HasExtensions("GL_EXT_texture_compression GL_NV_something"));
    EXPECT_EQ(UnsupportedExtensions(), "GL_EXT_texture_compression GL_NV_something ");
    g_version = "1.1.0";
    EXPECT_FALSE(HasExtensions("GL_VERSION_1_2"));
    // Unlike the extension text, the version is seen anew by a later request.
    g_version = "1.2 Mesa";
    EXPECT_TRUE(HasExtensions("GL_VERSION_1_2"));
}

TEST_F(GlhTest, FramebufferObjectLoadsItsEntryPoints) {
    g_gl = "GL_EXT_framebuffer_object";
    EXPECT_TRUE(HasExtensions(" GL_EXT_framebuffer_object "));
    EXPECT_NE(Glh().glBindFramebufferEXT, nullptr);
    EXPECT_NE(Glh().glCheckFramebufferStatusEXT, nullptr);
    // Drops the pointers loaded above, so the next request must resolve them again and meets the
    // missing one.
    GlhReset();
    g_missingProcs = {"glGenerateMipmapEXT"};
    EXPECT_FALSE(HasExtensions(" GL_EXT_framebuffer_object "));
    EXPECT_EQ(Glh().glBindFramebufferEXT, nullptr);
}

}  // namespace
