/*
 * Checks how a setting is looked up: first in the ini file of the user's config folder, then in
 * the system.reg of a Wine prefix, under the plain key and then under its Wow6432Node twin. Both
 * places are found through environment variables, so the fixture points these at a scratch folder
 * before a test and restores them after it. Windows paths from the registry come back as paths
 * below the prefix's dosdevices folder. The RegistryText tests call the parsing and path functions
 * directly on strings, without files.
 */
#include "platform/config_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/registry_text.h"
#include "temp_dir.h"

// Spelled as a Windows program passes it. Wine writes the key as Software with doubled
// backslashes, so the match has to ignore case and undo the escaping.
static const char kKey[] = "SOFTWARE\\Vantoria\\Grellmoor";

// Points the store at a scratch config folder and Wine prefix, restoring the environment.
class ConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        Save("XDG_CONFIG_HOME");
        Save("WINEPREFIX");
        // HOME is saved although it is not changed here, because one test overrides it and relies
        // on TearDown to put it back.
        Save("HOME");
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        setenv("WINEPREFIX", (dir_ / "prefix").c_str(), 1);
    }
    void TearDown() override {
        // A variable that was unset must be unset again: an empty value is not the same as none.
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Save(const std::string& name) {
        const char* v = getenv(name.c_str());
        // The value is copied at once, since a later setenv may invalidate the pointer getenv
        // returned.
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    void WriteRegistry(const std::string& body) {
        dir_.Write(
            "prefix/system.reg",
            "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n" +
                body);
    }
    std::string Prefix() const { return dir_ / "prefix"; }

    TempDir dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ConfigStoreTest, ReadsTheWinePrefixRegistry) {
    // Another key with the same value name comes first, so a search that ignored the section would
    // return the wrong drive.
    WriteRegistry(
        "[Software\\\\Microsoft\\\\Other] 1700000000\n\"Data Drive\"=\"Z:\\\\wrong\"\n\n"
        "[Software\\\\Vantoria\\\\Grellmoor] 1700000000\n#time=1da0c3f5e6b7a80\n"
        "\"Data Drive\"=\"D:\\\\\"\n"
        "\"Installed Directory\"=\"C:\\\\Program Files\\\\Grellmoor\\\\\"\n"
        "\"Patch Dir\"=\"\"\n"
        "\"Quoted \\\"Name\\\"\"=\"say \\\"hi\\\"\\tand\\x00e9t\\xe9!\"\n"
        "\"Version\"=dword:00000001\n"
        "\"Expanding\"=str(2):\"%ProgramFiles%\\\\x\"\n"
        "@=\"default value\"\n");
    EXPECT_EQ(ReadRegistryString(kKey, "Data Drive"), Prefix() + "/dosdevices/d:/");
    // Value names are matched without regard to case.
    EXPECT_EQ(ReadRegistryString(kKey, "installed directory"),
              Prefix() + "/dosdevices/c:/Program Files/Grellmoor/");
    EXPECT_EQ(ReadRegistryString(kKey, "Patch Dir"), "");
    // \x takes up to four hex digits and stops at the first other character, so \x00e9t is é
    // followed by t. The result is UTF-8.
    EXPECT_EQ(ReadRegistryString(kKey, "Quoted \"Name\""), "say \"hi\"\tand\xc3\xa9t\xc3\xa9!");
    EXPECT_EQ(ReadRegistryString(kKey, "Version"), "");  // not a string value
    // The variable is not expanded, and as the text has no drive letter in front, it is not mapped
    // into the prefix either.
    EXPECT_EQ(ReadRegistryString(kKey, "Expanding"), "%ProgramFiles%\\x");
    // An empty name asks for the key's default value, written as @ in the file.
    EXPECT_EQ(ReadRegistryString(kKey, ""), "default value");
    EXPECT_EQ(ReadRegistryString(kKey, "Missing"), "");
    EXPECT_EQ(ReadRegistryString("SOFTWARE\\Vantoria\\Other", "Data Drive"), "");
    // The root key's name in front of the path is accepted and dropped.
    EXPECT_EQ(ReadRegistryString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantoria\\Grellmoor", "Data Drive"),
              Prefix() + "/dosdevices/d:/");
}

TEST_F(ConfigStoreTest, FallsBackToTheWow64Key) {
    WriteRegistry(
        "[Software\\\\Vantoria\\\\Grellmoor] 1\n\"Patch Dir\"=\"E:\\\\patch\"\n\n"
        "[Software\\\\Wow6432Node\\\\Vantoria\\\\Grellmoor] 1\n"
        "\"Installed Directory\"=\"C:\\\\Games\\\\Grellmoor\"\n\"Patch Dir\"=\"F:\\\\other\"\n");
    // The fallback works per value: this one is missing from the plain key and comes from
    // Wow6432Node, while Patch Dir exists in both and the plain key wins.
    EXPECT_EQ(ReadRegistryString(kKey, "Installed Directory"),
              Prefix() + "/dosdevices/c:/Games/Grellmoor");
    EXPECT_EQ(ReadRegistryString(kKey, "Patch Dir"), Prefix() + "/dosdevices/e:/patch");
}

TEST_F(ConfigStoreTest, ValuesLongerThanTheProgramsBufferReadAsEmpty) {
    // 259 characters and the terminator fill the 260-byte buffer exactly; one more does not
    // fit. A two-byte UTF-8 letter is still one character.
    const std::string fits = "C:\\\\" + std::string(255, 'a') + "\\x00e9";
    // The escaped backslash counts as one character, so this is 3 + 257 = 260, while the one above
    // is 3 + 255 + 1 = 259.
    const std::string tooLong = "C:\\\\" + std::string(257, 'a');
    WriteRegistry("[Software\\\\Vantoria\\\\Grellmoor] 1\n\"Installed Directory\"=\"" + fits +
                  "\"\n\"Patch Dir\"=\"" + tooLong + "\"\n");
    // The limit applies to the value as stored, not to the mapped path, which is longer.
    EXPECT_EQ(ReadRegistryString(kKey, "Installed Directory"),
              Prefix() + "/dosdevices/c:/" + std::string(255, 'a') + "\xc3\xa9");
    EXPECT_EQ(ReadRegistryString(kKey, "Patch Dir"), "");
}

TEST_F(ConfigStoreTest, TheIniFileComesFirst) {
    WriteRegistry(
        "[Software\\\\Vantoria\\\\Grellmoor] 1\n\"Installed Directory\"=\"C:\\\\reg\"\n"
        "\"Patch Dir\"=\"C:\\\\patch\"\n\"Data Drive\"=\"D:\"\n");
    dir_.Write("config/grellview/grellmoor.ini",
               "; written by the quick start\r\n[Other]\r\nInstalled Directory=/wrong\r\n"
               "[grellmoor]\r\n  Installed Directory = /home/me/grellmoor/ \r\n"
               "Patch Dir=\r\n# comment\r\nbroken line\r\n");
    EXPECT_EQ(ConfigIniPath(), dir_ / "config/grellview/grellmoor.ini");
    // Spaces and the carriage return around the value are trimmed, the same name under [Other] is
    // ignored, and the line without an equals sign does no harm.
    EXPECT_EQ(ReadRegistryString(kKey, "Installed Directory"), "/home/me/grellmoor/");
    EXPECT_EQ(ReadRegistryString(kKey, "Patch Dir"), "");  // present and empty: stays empty
    // Absent from the ini file, so the registry answers; a bare D: gains a slash.
    EXPECT_EQ(ReadRegistryString(kKey, "Data Drive"), Prefix() + "/dosdevices/d:/");
}

TEST_F(ConfigStoreTest, NothingConfiguredReadsAsEmpty) {
    // SetUp names folders in which no file was written, so missing files read as empty and not as
    // an error.
    EXPECT_EQ(ReadRegistryString(kKey, "Installed Directory"), "");
    unsetenv("WINEPREFIX");
    unsetenv("XDG_CONFIG_HOME");
    // With the other two variables unset, both locations are derived from HOME: .config for the
    // ini file and .wine for the prefix.
    setenv("HOME", (dir_ / "home").c_str(), 1);
    EXPECT_EQ(ConfigIniPath(), dir_ / "home/.config/grellview/grellmoor.ini");
    EXPECT_EQ(WinePrefixPath(), dir_ / "home/.wine");
    dir_.Write("home/.wine/system.reg",
               "[Software\\\\Vantoria\\\\Grellmoor] 1\n\"Data Drive\"=\"G:\\\\\"\n");
    EXPECT_EQ(ReadRegistryString(kKey, "Data Drive"), dir_ / "home/.wine/dosdevices/g:/");
    // A relative XDG folder is not used.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(ConfigIniPath(), dir_ / "home/.config/grellview/grellmoor.ini");
}

TEST(RegistryText, DecodesEscapes) {
    struct Case {
        std::string in, out;
    };
    // \xd83d\xde00 joins to 0x10000 + 0x3d * 0x400 + 0x200 = U+1F600, and a lone half becomes
    // U+FFFD. \101 is octal for A. \0 yields a real NUL, so that expected string needs an explicit
    // length. An \x without digits loses only its backslash, and a backslash at the end stays.
    const Case cases[] = {
        {"plain", "plain"},
        {"a\\\\b", "a\\b"},
        {"\\\"q\\\"", "\"q\""},
        {"\\n\\r\\t\\a\\e", "\n\r\t\a\x1b"},
        {"\\x41\\x00e9", "A\xc3\xa9"},
        {"\\x20ac", "\xe2\x82\xac"},
        {"\\xd83d\\xde00", "\xf0\x9f\x98\x80"},  // a surrogate pair
        {"\\xd83d!", "\xef\xbf\xbd!"},           // a lone surrogate
        {"\\101\\0", std::string("A\0", 2)},
        {"\\xg", "xg"},
        {"end\\", "end\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeRegistryString(c.in), c.out) << c.in;
}

TEST(RegistryText, MapsDrivePathsIntoThePrefix) {
    EXPECT_EQ(MapWindowsPath("C:\\Games\\x\\", "/p"), "/p/dosdevices/c:/Games/x/");
    // A slash at the end of the prefix is not doubled.
    EXPECT_EQ(MapWindowsPath("d:", "/p/"), "/p/dosdevices/d:/");
    EXPECT_EQ(MapWindowsPath("/already/unix", "/p"), "/already/unix");
    // Network paths have no drive letter and pass through unchanged.
    EXPECT_EQ(MapWindowsPath("\\\\server\\share", "/p"), "\\\\server\\share");
    EXPECT_EQ(MapWindowsPath("", "/p"), "");
}

TEST(RegistryText, SurvivesMalformedFiles) {
    // The first header lacks its closing bracket, so the X below it must not be found.
    const std::string broken =
        "[Software\\\\Vantoria\\\\Grellmoor\n\"Data Drive\"=\"X\"\n"
        "[Software\\\\Vantoria\\\\Grellmoor] 1\n\"Unclosed=\"x\"\n\"Data Drive\"=\"open\n"
        "\"Name\"\n=\n@\n";
    // The value's closing quote is missing: it counts as present but empty, whereas a name without
    // an equals sign counts as absent.
    EXPECT_EQ(FindRegistryValue(broken, "Software\\Vantoria\\Grellmoor", "Data Drive"), "");
    EXPECT_EQ(FindRegistryValue(broken, "Software\\Vantoria\\Grellmoor", "Name"), std::nullopt);
    EXPECT_EQ(FindRegistryValue("", "k", "v"), std::nullopt);
    // Quotes around an ini value are removed, which leaves an empty value that is still present.
    EXPECT_EQ(FindIniValue("[s]\nv=\"\"", "s", "v"), "");
    EXPECT_EQ(FindIniValue("[s\nv=1", "s", "v"), std::nullopt);
}

// A named pipe in place of the settings file is passed over at once (reading it would hang
// the start); the registry behind it is still read.
TEST_F(ConfigStoreTest, APipeInPlaceOfTheIniFileIsPassedOver) {
    WriteRegistry(
        "[Software\\\\Vantoria\\\\Grellmoor] 1\n\"Installed Directory\"=\"C:\\\\g\\\\\"\n");
    // mkfifo creates only the last part of the path, so the folder has to exist first.
    std::filesystem::create_directories(dir_ / "config/grellview");
    ASSERT_EQ(mkfifo(ConfigIniPath().c_str(), 0600), 0);
    EXPECT_EQ(ReadRegistryString(kKey, "Installed Directory"), Prefix() + "/dosdevices/c:/g/");
}
