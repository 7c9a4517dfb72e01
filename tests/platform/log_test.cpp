/*
 * Checks the debug log, the platform message calls, the object window output, the timer and number
 * formatting. The LogTest cases write through LogMessage into a file in a temporary folder and
 * read it back from disk. Debug and message box calls go to a ScriptedPlatform that records them,
 * and window output goes to a recording sink. The log, the installed platform, the sink, the timer
 * and the locale are shared by the whole process, so a test that changes one has to put it back or
 * reset it.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "platform/c_format.h"
#include "platform/scripted_platform.h"
#include "temp_dir.h"

// Gives each test a fresh folder with an open log. The fixture is destroyed after TearDown, so the
// log is closed before dir_ goes. If SetUp's assertion fails, the test body is skipped.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenLog(dir_ / "debuglog.txt")); }
    void TearDown() override { CloseLog(); }
    std::string Log() const { return dir_.Read("debuglog.txt"); }

    TempDir dir_;
};

TEST_F(LogTest, WritesEachMessageAtOnceAndVerbatim) {
    LogMessage("\nGrellView debug log\n==================\n");
    // Written straight through: another reader sees it before the log is closed.
    EXPECT_EQ(Log(), "\nGrellView debug log\n==================\n");
    // A percent sign in an argument is written as it is, never read as a format.
    LogMessage("\nLoading %s (%d%%)", "C:\\100% levels\\%s%n.grf", 50);
    EXPECT_EQ(Log(),
              "\nGrellView debug log\n==================\n\nLoading C:\\100% levels\\%s%n.grf "
              "(50%)");
    // A null format and an empty result both add nothing, not even a line feed.
    const size_t before = Log().size();
    LogMessage(nullptr);
    LogMessage("%s", "");
    EXPECT_EQ(Log().size(), before);
}

TEST_F(LogTest, LongMessagesAreCutTo4095Characters) {
    const std::string longText(5000, 'x');
    LogMessage("%s", longText.c_str());
    // The marker lands directly behind the 4095th x: the rest of the long text is dropped, and the
    // next message is unaffected.
    LogMessage("|after");
    const std::string log = Log();
    EXPECT_EQ(log, std::string(4095, 'x') + "|after");
}

TEST_F(LogTest, NothingIsWrittenWhileTheLogIsClosed) {
    LogMessage("one");
    // Closed here on purpose; TearDown then closes the log that is opened again below.
    CloseLog();
    EXPECT_FALSE(LogIsOpen());
    EXPECT_EQ(LogFileDescriptor(), -1);
    LogMessage("dropped");
    EXPECT_EQ(Log(), "one");
    // Opening again truncates the earlier log.
    ASSERT_TRUE(OpenLog(dir_ / "debuglog.txt"));
    EXPECT_GE(LogFileDescriptor(), 0);
    LogMessage("two");
    EXPECT_EQ(Log(), "two");
}

TEST(LogOpen, FailsWhereTheFileCannotBeCreated) {
    EXPECT_FALSE(OpenLog("/nonexistent-folder/debuglog.txt"));
    EXPECT_FALSE(LogIsOpen());
    LogMessage("no crash, no output");
}

TEST(DebugMessage, GoesToThePlatformDebugOutput) {
    ScriptedPlatform platform;
    // Declared after the platform it installs, so it is destroyed first and the installation ends
    // while that object still exists.
    ScopedPlatform installed(platform);
    DebugMessage("\nSelect: %d %d", 3, -1);
    DebugMessage(nullptr);
    DebugMessage("%s", std::string(6000, 'y').c_str());
    // Three calls but two records: the null message never reaches the platform.
    ASSERT_EQ(platform.Calls().size(), 2u);
    EXPECT_EQ(platform.Calls()[0].debugText, "\nSelect: 3 -1");
    EXPECT_EQ(platform.Calls()[1].debugText, std::string(4095, 'y'));
}

TEST(ShowMessage, IsAnOkBoxCaptionedMessage) {
    ScriptedPlatform platform;
    ScopedPlatform installed(platform);
    // The text is not a format, so the percent signs must arrive unchanged.
    ShowMessage("100% done\n%s");
    MessageBoxRequest expected;
    expected.owner = MsgOwner::MainWindow;
    expected.text = "100% done\n%s";
    expected.caption = "Message";
    expected.buttons = MsgButtons::Ok;
    expected.icon = MsgIcon::None;
    ASSERT_EQ(platform.MessageBoxes().size(), 1u);
    EXPECT_EQ(platform.MessageBoxes()[0], expected);
}

// Keeps all kinds of calls in one list, so that their order is checked along with their content.
class RecordingWindow : public ObjectWindowSink {
public:
    void Open() override { events.push_back("open"); }
    void Insert(const std::string& text) override { events.push_back("insert:" + text); }
    void ScrollTop() override { events.push_back("top"); }
    std::vector<std::string> events;
};

TEST(ObjectWindow, OutputGoesToTheSinkWithWindowsLineEnds) {
    RecordingWindow window;
    SetObjectWindowSink(&window);
    OpenObjectWindow();
    ObjectWindowPrint("[%s]\n\tvalue = %d\n\n", "Model00", 5);
    // Formatting happens once: %% becomes %, and the "%d" put in for %s is not read again.
    ObjectWindowPrint("50%% of %s", "%d");
    ObjectWindowPrint(nullptr);
    ObjectWindowScrollTop();
    // The sink is a local object, so it is taken out before it dies. Output after this is dropped,
    // which is why the expected list has a single "open".
    SetObjectWindowSink(nullptr);
    ObjectWindowPrint("nowhere to go\n");
    OpenObjectWindow();
    const std::vector<std::string> expected = {"open", "insert:[Model00]\r\n\tvalue = 5\r\n\r\n",
                                               "insert:50% of %d", "top"};
    EXPECT_EQ(window.events, expected);
}

TEST(Timing, FirstCallsReturnExactlyZeroThenTimeMovesOn) {
    ResetTiming();
    EXPECT_EQ(Seconds(), 0.0);
    EXPECT_EQ(FrameDelta(), 0.0);
    const double a = Seconds();
    EXPECT_GE(a, 0.0);
    double last = a;
    for (int i = 0; i < 1000; ++i) {
        const double s = Seconds();
        ASSERT_GE(s, last);
        last = s;
    }
    const double d1 = FrameDelta();
    const double d2 = FrameDelta();
    EXPECT_GE(d1, 0.0);
    EXPECT_GE(d2, 0.0);
    // Seconds was first called before FrameDelta, so the two deltas cannot add up to more than the
    // time it has counted.
    EXPECT_LE(d1 + d2, Seconds());
    // After a reset the timer starts again at zero.
    ResetTiming();
    EXPECT_EQ(FrameDelta(), 0.0);
    EXPECT_EQ(Seconds() < 1.0, true);
}

// Numbers in the log and in every formatted text stay in the C locale whatever the desktop
// is set to.
TEST(CLocale, NumbersIgnoreAGermanLocale) {
    // Copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale installed";
    char check[32];
    std::snprintf(check, sizeof check, "%.2f", 1.5);
    // Shows that plain snprintf really writes a decimal comma now. Without that, the points found
    // below would prove nothing.
    const bool localeBites = std::string(check) == "1,50";

    TempDir dir;
    ASSERT_TRUE(OpenLog(dir / "debuglog.txt"));
    LogMessage("%.2f %g", 1.5, 0.25);
    CloseLog();
    const std::string formatted = FormatC("%.3f;%e", -2.5, 1e-3);
    std::setlocale(LC_ALL, saved.c_str());

    EXPECT_TRUE(localeBites) << "the German locale did not change printf: test is void";
    EXPECT_EQ(dir.Read("debuglog.txt"), "1.50 0.25");
    EXPECT_EQ(formatted, "-2.500;1.000000e-03");
}

// FormatC does not share LogMessage's limit of 4095 characters: all 10002 come back.
TEST(CFormat, LongTextsAreNotCut) {
    const std::string big(10000, 'z');
    EXPECT_EQ(FormatC("<%s>", big.c_str()), "<" + big + ">");
    EXPECT_EQ(FormatC("%d-%s", 7, ""), "7-");
}
