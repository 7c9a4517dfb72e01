/*
 * Checks the Platform interface through its headless and scripted versions, and how one is
 * installed as the current platform. The headless one answers from queues or defaults and writes
 * its messages to a stream, here a temporary file that is read back. The scripted one records each
 * request so that it can be compared with what was asked. Answers have to be queued before the
 * call that uses them.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/headless_platform.h"
#include "platform/scripted_platform.h"
#include "temp_dir.h"

// Returns everything written to the stream so far. The flush and rewind are needed because C does
// not allow reading straight after writing on the same stream.
static std::string Drain(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buf[256];
    size_t n;
    // The buffer has no terminator, so exactly the n bytes read are appended.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    return out;
}

TEST(DefaultAnswer, IsTheDefaultButtonOfEachLayout) {
    struct Case {
        MsgButtons buttons;
        int defaultButton;
        MsgResult expected;
    };
    // Buttons count from 0 in the order of the layout's name, so number 2 of YesNoCancel is
    // Cancel. Numbers outside the layout, 5 as well as -1, fall back to the first button.
    const Case cases[] = {
        {MsgButtons::Ok, 0, MsgResult::Ok},
        {MsgButtons::OkCancel, 0, MsgResult::Ok},
        {MsgButtons::OkCancel, 1, MsgResult::Cancel},
        {MsgButtons::RetryCancel, 0, MsgResult::Retry},
        {MsgButtons::YesNo, 0, MsgResult::Yes},
        {MsgButtons::YesNo, 1, MsgResult::No},
        {MsgButtons::YesNoCancel, 2, MsgResult::Cancel},
        {MsgButtons::SaveDiscardCancel, 0, MsgResult::Save},
        {MsgButtons::SaveDiscardCancel, 1, MsgResult::Discard},
        {MsgButtons::YesNo, 5, MsgResult::Yes},  // no such button: the first
        {MsgButtons::Ok, -1, MsgResult::Ok},
    };
    for (const Case& c : cases) {
        MessageBoxRequest r;
        r.buttons = c.buttons;
        r.defaultButton = c.defaultButton;
        // A scoped enum has no stream output of its own, hence the cast for the failure message.
        EXPECT_EQ(DefaultAnswer(r), c.expected)
            << static_cast<int>(c.buttons) << "/" << c.defaultButton;
    }
}

TEST(HeadlessPlatform, MessageBoxesGoToStderrAsCaptionAndText) {
    // The system deletes this file when it is closed.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    HeadlessPlatform headless(out);
    MessageBoxRequest r;
    r.caption = "ERROR";
    r.text = "Could not load GRF file";
    r.buttons = MsgButtons::YesNo;
    r.defaultButton = 1;
    EXPECT_EQ(headless.ShowMessageBox(r), MsgResult::No);
    r.caption = "";
    r.text = "ends with its own line feed\n";
    // defaultButton is still 1 from the first box. An Ok box has no such button, so the answer is
    // Ok.
    r.buttons = MsgButtons::Ok;
    EXPECT_EQ(headless.ShowMessageBox(r), MsgResult::Ok);
    headless.DebugOutput("\nSelect: 1 2");
    // The first text gets a line feed added, the second already ends in one and gets no other. An
    // empty caption still leaves its colon, and debug text is written exactly as given.
    EXPECT_EQ(Drain(out),
              "ERROR: Could not load GRF file\n: ends with its own line feed\n\nSelect: 1 2");
    std::fclose(out);
}

TEST(HeadlessPlatform, FileChoicesComeFromTheQueueElseAreCancelled) {
    TempDir dir;
    dir.Write("level-130.swp", "x");
    std::FILE* out = std::tmpfile();
    HeadlessPlatform headless(out);
    // fileMustExist keeps its initial value here, and the refusal of missing.swp relies on that.
    // The save request turns it off because out.3ds does not exist yet.
    FileDialogRequest open;
    open.title = "Select SWP file";
    open.defaultExtension = "swp";
    FileDialogRequest save;
    save.title = "Export 3DS";
    save.fileMustExist = false;
    save.defaultExtension = "3ds";

    headless.QueueOpenFile(dir / "level-130");    // the dialog adds the extension
    headless.QueueOpenFile(dir / "missing.swp");  // must exist: refused
    // Open and save answers wait in separate queues: the third open request finds nothing although
    // this one is still waiting.
    headless.QueueSaveFile(dir / "out");
    EXPECT_EQ(headless.ChooseOpenFile(open), dir / "level-130.swp");
    // The refused name is used up as well, so the next request meets an empty queue instead of the
    // same name again.
    EXPECT_EQ(headless.ChooseOpenFile(open), std::nullopt);
    EXPECT_EQ(headless.ChooseOpenFile(open), std::nullopt);  // queue empty
    EXPECT_EQ(headless.ChooseSaveFile(save), dir / "out.3ds");
    EXPECT_EQ(headless.ChooseSaveFile(save), std::nullopt);
    // One line for each cancelled request; the two successful choices print nothing.
    EXPECT_EQ(Drain(out), "Select SWP file: " + (dir / "missing.swp") +
                              ": file not found, cancelled\n"
                              "Select SWP file: no file given, cancelled\n"
                              "Export 3DS: no file given, cancelled\n");
    std::fclose(out);
}

TEST(DefaultExtension, IsAddedOnlyToANameWithoutOne) {
    EXPECT_EQ(ApplyDefaultExtension("a/b", "3ds"), "a/b.3ds");
    // Only a dot in the last component counts as an extension, so the one in the folder name a.b
    // does not stop .3ds from being added.
    EXPECT_EQ(ApplyDefaultExtension("a.b/c", "3ds"), "a.b/c.3ds");
    EXPECT_EQ(ApplyDefaultExtension("c:\\x\\c.bin", "3ds"), "c:\\x\\c.bin");
    // A path ending in a slash has no file name to extend.
    EXPECT_EQ(ApplyDefaultExtension("dir/", "3ds"), "dir/");
    // With no default extension the name stays bare, without a trailing dot.
    EXPECT_EQ(ApplyDefaultExtension("name", ""), "name");
}

TEST(ScriptedPlatform, RecordsEveryCallAndAnswersFromItsQueues) {
    ScriptedPlatform scripted;
    scripted.QueueMessageBoxAnswer(MsgResult::No);
    scripted.QueueOpenFile("/levels/a-130.swp");
    // A queued nullopt is an answer in its own right: the user cancels.
    scripted.QueueOpenFile(std::nullopt);

    MessageBoxRequest box;
    box.owner = MsgOwner::None;
    box.text = "Save changes?";
    box.caption = "WARNING";
    box.buttons = MsgButtons::YesNoCancel;
    box.icon = MsgIcon::Exclamation;
    FileDialogRequest dialog;
    dialog.initialDir = "/levels";
    dialog.title = "Select SWP file";
    dialog.filter = {"SWP files", "*.swp"};

    EXPECT_EQ(scripted.ShowMessageBox(box), MsgResult::No);
    EXPECT_EQ(scripted.ShowMessageBox(box), MsgResult::Yes);  // nothing queued: default
    EXPECT_EQ(scripted.ChooseOpenFile(dialog), "/levels/a-130.swp");
    EXPECT_EQ(scripted.ChooseOpenFile(dialog), std::nullopt);
    EXPECT_EQ(scripted.ChooseSaveFile(dialog), std::nullopt);
    scripted.DebugOutput("a");
    scripted.DebugOutput("b");

    // Two boxes, two open dialogs, one save dialog and two debug texts, in the order of the calls;
    // index 4 is therefore the save dialog.
    ASSERT_EQ(scripted.Calls().size(), 7u);
    EXPECT_EQ(scripted.Calls()[0].kind, ScriptedPlatform::CallKind::MessageBox);
    EXPECT_EQ(scripted.Calls()[4].kind, ScriptedPlatform::CallKind::SaveFile);
    EXPECT_EQ(scripted.MessageBoxes(), (std::vector<MessageBoxRequest>{box, box}));
    EXPECT_EQ(scripted.OpenFileDialogs(), (std::vector<FileDialogRequest>{dialog, dialog}));
    EXPECT_EQ(scripted.SaveFileDialogs().size(), 1u);
    EXPECT_EQ(scripted.DebugText(), "ab");
    EXPECT_EQ(scripted.UnusedAnswers(), 0u);
    scripted.QueueSaveFile("x");
    EXPECT_EQ(scripted.UnusedAnswers(), 1u);
    // Drops the unused save answer together with the recorded calls.
    scripted.Reset();
    EXPECT_TRUE(scripted.Calls().empty());
    EXPECT_EQ(scripted.UnusedAnswers(), 0u);
}

TEST(CurrentPlatform, ScopedInstallationsNestAndRestore) {
    // Nothing is installed at this point, so this is the fallback. Its address is kept to show at
    // the end that the very same object is current again.
    Platform* headless = &CurrentPlatform();
    EXPECT_EQ(InstalledPlatform(), nullptr);
    ScriptedPlatform outer, inner;
    {
        ScopedPlatform a(outer);
        EXPECT_EQ(&CurrentPlatform(), &outer);
        {
            // Leaving this block brings back the outer platform, not the fallback: each
            // installation restores what it found.
            ScopedPlatform b(inner);
            EXPECT_EQ(&CurrentPlatform(), &inner);
        }
        EXPECT_EQ(&CurrentPlatform(), &outer);
    }
    EXPECT_EQ(&CurrentPlatform(), headless);
}
