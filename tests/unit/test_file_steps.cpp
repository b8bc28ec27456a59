// What every stage does with its file: the backup, a file that cannot be
// saved, created or written, and one that appears meanwhile.

#include "stage.h"

using namespace lwtest;

namespace {

// Each part ends its key list exactly where the stage should stop, so the count of keys proves
// whether a notice was shown. Six E answer the questions and ANY closes the run; an unexpected
// notice would take one key more, and the run would end with keys_ran_out instead of returning.
TEST_F(Stage, BackupRule) {
    // No old file: no notice, no key, an old backup left alone.
    c.file("bbs/PPPDRC.BAK", "older");
    ASSERT_TRUE(driver({E, E, E, E, E, E, ANY}).returned);
    EXPECT_EQ(host::headless_keys_left(), 0u);
    EXPECT_EQ(c.read("bbs/PPPDRC.BAK"), "older");

    // Old file and old backup: the backup replaced, one key awaited first.
    begin();
    c.file("bbs/PPPDRC.CFG", "current");
    c.file("bbs/PPPDRC.BAK", "older");
    // With no keys the run stops at its first wait, which leaves the notice on screen to be read.
    // The backup already holds "current" by then, so it is made before the key is awaited.
    ASSERT_TRUE(driver({}).keys_ran_out);
    EXPECT_EQ(panel_text(), "Current file saved as C:\\BBS\\PPPDRC.BAK");
    EXPECT_EQ(attr_at(PANEL_TEXT_ROW, PANEL_TEXT_COL), ATTR_ATTENTION);
    EXPECT_EQ(c.read("bbs/PPPDRC.BAK"), "current");
    // The run above has already replaced the old backup, so both files are laid out again for the
    // full pass.
    begin();
    c.file("bbs/PPPDRC.CFG", "current");
    c.file("bbs/PPPDRC.BAK", "older");
    // The leading ANY answers the notice; the other seven keys are the same as with no old file.
    ASSERT_TRUE(driver({ANY, E, E, E, E, E, E, ANY}).returned);
    EXPECT_EQ(host::headless_keys_left(), 0u);
    EXPECT_EQ(c.read("bbs/PPPDRC.BAK"), "current");
    EXPECT_EQ(c.read("bbs/PPPDRC.CFG"), golden::config());

    // A hidden old file counts as there.
    begin();
    c.file("bbs/pppdrc.cfg", "hidden one");
    // Where the hidden attribute cannot be set, attrib returns false and the check is skipped
    // rather than failed.
    if (c.attrib("bbs/pppdrc.cfg", "0x22")) {
        ASSERT_TRUE(driver({ANY, E, E, E, E, E, E, ANY}).returned);
        EXPECT_EQ(c.read("bbs/PPPDRC.BAK"), "hidden one");
    }
}

TEST_F(Stage, LaterPassesMakeNoNewBackup) {
    c.file("bbs/SCRIPT.INI", "the operator's script");
    const Keys pass = {E, E, E, E, E, E, E, E, ANY};
    // The first ANY answers the backup notice for the operator's file, and pass then answers the
    // eight questions and the closing wait.
    ASSERT_TRUE(script(cat({{ANY}, pass})).returned);
    EXPECT_EQ(c.read("bbs/SCRIPT.BAK"), "the operator's script");
    // This pass has no leading ANY, so a second notice would upset the key count. ESC and "123"
    // replace the third answer, which shows up in the script as ATDT123; the E keys still number
    // eight.
    ASSERT_TRUE(script(cat({{E, E, ESC}, t("123"), {E, E, E, E, E, E, ANY}}), false).returned);
    EXPECT_EQ(host::headless_keys_left(), 0u);
    // A second backup would have put the first pass's output here and lost the operator's own
    // script.
    EXPECT_EQ(c.read("bbs/SCRIPT.BAK"), "the operator's script");
    EXPECT_NE(c.read("bbs/SCRIPT.INI").find("OK ATDT123\r\n"), std::string::npos);
}

TEST_F(Stage, BackupThatCannotBeMadeEndsTheProgramWithBothFilesKept) {
    struct Case {
        const char *name;
        std::function<void(Tree &)> make;
    } cases[] = {
        {"old backup read-only", [](Tree &c) { c.file("bbs/PPPDRC.BAK", "older", 0444); }},
        {"backup name taken by a directory", [](Tree &c) { c.dir("bbs/PPPDRC.BAK"); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        begin();
        c.file("bbs/PPPDRC.CFG", "current");
        k.make(c);
        // The first run stops at the error notice so that its text can be checked.
        ASSERT_TRUE(driver({}).keys_ran_out);
        EXPECT_EQ(panel_text(), "Unable to save current file as C:\\BBS\\PPPDRC.BAK");
        EXPECT_EQ(attr_at(PANEL_TEXT_ROW, PANEL_TEXT_COL), ATTR_ATTENTION);
        // No begin() is needed in between: the failed backup left both names as they were, so this
        // run meets the same failure, and its one key leads to exit code 1.
        Ending e = driver({ANY});
        ASSERT_TRUE(e.exited);
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(c.read("bbs/PPPDRC.CFG"), "current");
        // In the directory case there is no old backup text to compare.
        if (!fs::is_directory(c.at("bbs/PPPDRC.BAK"))) {
            EXPECT_EQ(c.read("bbs/PPPDRC.BAK"), "older");
        }
    }
}

// A directory at the file's name is not taken for an old file: the message speaks of creating, not
// of saving a backup. One key after the message ends the program with code 1.
TEST_F(Stage, FileThatCannotBeCreated) {
    c.dir("bbs/PPPDRC.CFG");
    ASSERT_TRUE(driver({}).keys_ran_out);
    EXPECT_EQ(panel_text(), "Unable to create C:\\BBS\\PPPDRC.CFG");
    EXPECT_EQ(driver({ANY}).code, 1);
    begin();
    c.dir("bbs/SCRIPT.INI");
    ASSERT_TRUE(script({}).keys_ran_out);
    EXPECT_EQ(panel_text(), "Unable to create C:\\BBS\\SCRIPT.INI");
    EXPECT_EQ(script({ANY}).code, 1);
}

TEST_F(Stage, WriteThatFailsIsReported) {
    struct Case {
        const char *name;
        // Writes are counted from 1. With 4 and the driver file, three writes succeed, the fourth
        // fails, and the panel must name PPPDRC.CFG.
        long nth; // the first write that fails
        bool dial_script;
    } cases[] = {{"first line", 1, false}, {"a middle line", 4, false}, {"the last line", 5, false},
                 {"script head", 1, true},  {"script answer", 7, true}};
    // These answer the questions only. Without a closing ANY the run stops at the error message;
    // the second run adds ANY to get past it to the exit.
    const Keys driver_keys = {E, E, E, E, E, E};
    const Keys script_keys = {E, E, E, E, E, E, E, E};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        begin();
        host::files_fail_write(k.nth);
        Ending e = k.dial_script ? script(script_keys) : driver(driver_keys);
        ASSERT_TRUE(e.keys_ran_out);
        std::string path = k.dial_script ? "C:\\BBS\\SCRIPT.INI" : "C:\\BBS\\PPPDRC.CFG";
        EXPECT_EQ(panel_text(), "Unable to write " + path);
        begin();
        host::files_fail_write(k.nth);
        e = k.dial_script ? script(cat({script_keys, {ANY}})) : driver(cat({driver_keys, {ANY}}));
        ASSERT_TRUE(e.exited);
        EXPECT_EQ(e.code, 1);
    }
}

// A file put at a name while the questions are asked, where none stood
// when the run began, is never saved nor replaced: the run stops with the
// panel of that name, and the file stays as it was put there.  The run's
// own file goes with it, so a run after it, once the other file is gone,
// finds nothing of the failed run to take up.
TEST_F(Stage, AFileThatAppearsMeanwhileIsNeverReplaced) {
    const Keys config = {E, E, E, E, E, E}, script = {E, E, E, E, E, E, E, E};
    struct Case {
        const char *what;
        const char *name;    // where the file appears
        const char *trigger; // ... once the run commits this one
        Keys keys;           // up to the panel that ends the run
        const char *message;
    } cases[] = {
        {"PPPDRC.CFG during its questions", "PPPDRC.CFG", "PPPDRC.NEW", config, "Unable to write C:\\BBS\\PPPDRC.CFG"},
        {"SCRIPT.INI during its questions", "SCRIPT.INI", "SCRIPT.NEW", cat({config, {ANY}, script}),
         "Unable to write C:\\BBS\\SCRIPT.INI"},
        {"SCRIPT.INI during the first stage", "SCRIPT.INI", "PPPDRC.NEW", cat({config, {ANY}}),
         "Unable to create C:\\BBS\\SCRIPT.INI"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        begin();
        const std::string put = "bbs/" + std::string(k.name);
        host::files_after_resolve([&](const std::string &host) {
            // Once a file is written: its temporary stands.
            if (host == c.at("bbs/" + std::string(k.trigger)) && !c.exists(put) && c.exists("bbs/PPPDRC.TMP"))
                c.file(put, "copied in");
        });
        keys(k.keys);
        Ending e = run([&] {
            start_files(&w);
            for (const char *file : {"PPPDRC.CFG", "SCRIPT.INI"}) {
                begin_stage(&w, file);
                write_stage(&w, stage_of(file));
            }
        });
        host::files_after_resolve(nullptr);
        ASSERT_TRUE(e.keys_ran_out);
        EXPECT_EQ(panel_text(), k.message);
        EXPECT_EQ(c.read(put), "copied in");
        EXPECT_FALSE(c.exists("bbs/SCRIPT.BAK"));
        for (const char *n : {"PPPDRC.TMP", "PPPDRC.NEW", "SCRIPT.NEW"})
            EXPECT_FALSE(c.exists("bbs/" + std::string(n))) << n;

        fs::remove(c.at(put));
        keys({});
        ASSERT_TRUE(run([&] { start_files(&w); }).returned);
        EXPECT_FALSE(c.exists(put));
        if (std::string(k.name) != "PPPDRC.CFG") {
            EXPECT_EQ(c.read("bbs/PPPDRC.CFG"), golden::config());
        }
    }
}

} // namespace
