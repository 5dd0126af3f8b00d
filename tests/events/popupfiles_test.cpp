// Popup files: one per kind, [pfiles], the current kind, loading, reverting and saving.
#include "events/events_fixture.h"

#include <algorithm>

#include "core/ini.h"
#include "events/popups.h"

namespace events_test {
namespace {

// The helpers read the loaded state from the global popup_files list and the saved state from the
// settings file, so a test can check one against the other after a load or a save.
struct PopupFiles : EventsTest {
    // The popup list is global, so it is emptied before the base fixture goes down; otherwise its
    // records could still be listed when the next test starts.
    void TearDown() override
    {
        popup_free_all_files();
        EventsTest::TearDown();
    }
    // Asks the ini layer for a key of the main settings file, so the result is what a save
    // recorded, not what the loaded list holds.
    std::string key(const char *k)
    {
        char out[BUF_PATH];
        ini_read("pfiles", k, "", out, BUF_PATH, settings_main_file);
        return out;
    }
    // Kinds come in list order, so a comparison checks order and duplicates as well as which kinds
    // are loaded.
    std::vector<int> kinds()
    {
        std::vector<int> k;
        for (ScriptFile *f = popup_files; f; f = f->next)
            k.push_back(f->popup_kind);
        return k;
    }
    // A bar follows each line, so a blank line shows as an extra bar: "A:/a|||B:/b|" is A, two
    // blank lines and B. A kind with no lines gives an empty string.
    static std::string texts(int kind)
    {
        std::string s;
        for (TextLine *l = popup_lines_of_kind(kind); l; l = l->next)
            s += std::string(l->text) + "|";
        return s;
    }
    // A written file without its carriage returns.
    std::string read(const std::string &name)
    {
        // Dropping the carriage returns lets a search string that spans two lines match whichever
        // line ending was written.
        std::string t = temp.read(name), out;
        for (char c : t)
            if (c != '\r')
                out += c;
        return out;
    }
    int run(const std::string &line)
    {
        return script_run_command(status->hwnd, line.c_str(), nullptr, 0, nullptr, nullptr, &conn);
    }
};

TEST_F(PopupFiles, WithoutPfilesEveryKindReadsItsOwnSectionOfPopupsIni)
{
    // Six sections but five kinds: [upopup] belongs to kind 5, which popup_load_all_files leaves
    // out.
    file("popups.ini",
         "[mpopup]\nn0=Status:/s\n"
         "[cpopup]\nn0=Chan:/c\nn1=.Sub:/x\n"
         "[qpopup]\nn0=Query:/q\n"
         "[lpopup]\nn0=Nick:/n\n"
         "[bpopup]\nn0=Bar\nn1=Item:/b\n"
         "[upopup]\nn0=never:/u\n");
    popup_load_all_files();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), kinds());
    EXPECT_EQ("Status:/s|", texts(0));
    EXPECT_EQ("Chan:/c|.Sub:/x|", texts(1));
    EXPECT_EQ("Query:/q|", texts(2));
    EXPECT_EQ("Nick:/n|", texts(3));
    EXPECT_EQ("Bar|Item:/b|", texts(4));
    // All five records share one path yet stay separate, and each line must lead back to the
    // record of its own kind.
    for (ScriptFile *f = popup_files; f; f = f->next) {
        EXPECT_EQ(temp.path("popups.ini"), f->path);
        for (TextLine *l = f->lines; l; l = l->next)
            EXPECT_EQ(f, line_owner(l));
    }
    // Exactly one is current: the first, with no saved kind.
    EXPECT_EQ(popup_files, popup_get_current_file());
    EXPECT_EQ(1, popup_files->editor_current);
}

TEST_F(PopupFiles, AFileWithoutTheSectionsOrMissingGivesFiveEmptyPopupsStillRecorded)
{
    // The null entry stands for the missing file: the first pass writes a file with none of the
    // sections, the second deletes it.
    for (const char *text : std::vector<const char *>{"[other]\nn0=x\n", nullptr}) {
        if (text)
            file("popups.ini", text);
        else
            std::filesystem::remove(temp.native("popups.ini"));
        popup_load_all_files();
        EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), kinds());
        for (int k = 0; k <= 4; k++)
            EXPECT_EQ(nullptr, popup_lines_of_kind(k)) << k;
        // An empty popup still has a path, so the save can name its file; the first and last kinds
        // are checked.
        ASSERT_EQ(1, popup_save_files(2));
        EXPECT_EQ("popups.ini", key("n0"));
        EXPECT_EQ("popups.ini", key("n4"));
    }
}

TEST_F(PopupFiles, PfilesNamesEachKindsFileAndTheSavedKindIsCurrent)
{
    file("s.txt", "S:/s\n");
    file("q.ini", "[qpopup]\nn0=Q:/q\n");
    ini_write("pfiles", "n0", "s.txt", settings_main_file);
    ini_write("pfiles", "n2", "q.ini", settings_main_file);
    ini_flush(settings_main_file);
    // The saved kind must be set before the load, which picks the current file from it.
    g_options[OPT_POPUP_FILES_SWITCH.vector][OPT_POPUP_FILES_SWITCH.position] = 2;
    popup_load_all_files();
    EXPECT_EQ("S:/s|", texts(0));
    EXPECT_EQ("Q:/q|", texts(2));
    EXPECT_EQ(temp.path("popups.ini"), popup_lines_owner(1)->path);
    ScriptFile *current = popup_get_current_file();
    ASSERT_NE(nullptr, current);
    EXPECT_EQ(2, current->popup_kind);
    // Adding up the flags catches a second record left marked, which popup_get_current_file alone
    // would not show.
    int marked = 0;
    for (ScriptFile *f = popup_files; f; f = f->next)
        marked += f->editor_current;
    EXPECT_EQ(1, marked);
}

TEST_F(PopupFiles, LoadingAKindReplacesOnlyItMovesItLastAndKeepsCurrentAndEditorPlace)
{
    file("popups.ini", "[qpopup]\nn0=Old:/o\n");
    popup_load_all_files();
    ScriptFile *status_file = popup_lines_owner(0), *channel_file = popup_lines_owner(1);
    ScriptFile *old = popup_lines_owner(2);
    // Moves the mark to kind 2 by hand and clears it on the others, so one record stays current.
    for (ScriptFile *f = popup_files; f; f = f->next)
        f->editor_current = f == old;
    // Three different values, so a field copied into the wrong place would show.
    old->editor_first_line = 7;
    old->editor_caret_start = 3;
    old->editor_caret_end = 5;
    // The id is copied now because the load replaces this record, and old must not be read through
    // afterwards.
    int old_id = old->id;
    file("q.ini", "[qpopup]\nn0=New:/n\n");
    ASSERT_EQ(1, run("/load -pq q.ini"));
    // The replaced kind leaves its place and its new record goes to the end; the other records
    // stay the same objects, as the pointer checks show.
    EXPECT_EQ((std::vector<int>{0, 1, 3, 4, 2}), kinds());
    EXPECT_EQ(status_file, popup_lines_owner(0));
    EXPECT_EQ(channel_file, popup_lines_owner(1));
    ScriptFile *now = popup_lines_owner(2);
    EXPECT_EQ("New:/n|", texts(2));
    EXPECT_NE(old_id, now->id);
    EXPECT_EQ(1, now->editor_current);
    EXPECT_EQ(7, now->editor_first_line);
    EXPECT_EQ(3, now->editor_caret_start);
    EXPECT_EQ(5, now->editor_caret_end);
    EXPECT_EQ(0, scriptfile_is_valid(old));
    EXPECT_EQ("q.ini", key("n2"));
    EXPECT_EQ(2, option_get(OPT_POPUP_FILES_SWITCH));
    // After a restart the saved kind still picks the kind-2 file, as the list is in kind order again.
    popup_load_all_files();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), kinds());
    EXPECT_EQ(2, popup_get_current_file()->popup_kind);
    EXPECT_EQ("New:/n|", texts(2));
}

TEST_F(PopupFiles, APlainFileDropsBlankLinesAtLoadAndKeepsThemOnRevert)
{
    file("p.txt", "A:/a\n\n\nB:/b\n");
    ScriptFile *f = popup_load_file(temp.path("p.txt").c_str(), 1);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ("A:/a|B:/b|", texts(1));
    f->modified = f->reload_pending = 1;
    // Reverting rereads the file into the same record, so f can still be used below, and the
    // reread lines must be owned by it.
    popup_reload_flagged_files();
    EXPECT_EQ("A:/a|||B:/b|", texts(1));
    EXPECT_EQ(0, f->reload_pending);
    for (TextLine *l = f->lines; l; l = l->next)
        EXPECT_EQ(f, line_owner(l));
}

TEST_F(PopupFiles, SaveToANewPathWritesItSetsPfilesAndRebuildsTheScriptMenu)
{
    file("popups.ini", "[bpopup]\nn0=Menu\nn1=Item:/echo -s x\n");
    popup_load_all_files();
    std::string target = temp.path("m2.ini");
    // Cleared after the load, so the count below covers the save alone.
    trace_calls_clear();
    ASSERT_EQ(1, run("/save -pm " + target));
    // The save moves only kind 4 to the new path. Its key holds the bare file name although the
    // command was given the full path, and n0 still names popups.ini.
    EXPECT_EQ(target, popup_lines_owner(4)->path);
    std::string written = read("m2.ini");
    EXPECT_NE(std::string::npos, written.find("[bpopup]")) << written;
    EXPECT_NE(std::string::npos, written.find("n1=Item:/echo -s x")) << written;
    EXPECT_EQ("m2.ini", key("n4"));
    EXPECT_EQ("popups.ini", key("n0"));
#ifndef _WIN32
    EXPECT_EQ(1, (int)std::count(trace_calls().begin(), trace_calls().end(), "menu_merge_script_menubar"));
#endif
}

TEST_F(PopupFiles, NoPfilesKeyIsEverDeletedAndACustomWindowsFileNeverWritten)
{
    // Key n7 matches none of the loaded kinds, so it must come through the save untouched.
    ini_write("pfiles", "n7", "keep.ini", settings_main_file);
    ini_flush(settings_main_file);
    popup_load_all_files();
    file("u.txt", "sclick:/echo s\nClear:/clear\n");
    ScriptFile *own = popup_load_file(temp.path("u.txt").c_str(), 5);
    ASSERT_NE(nullptr, own);
    EXPECT_STREQ("[upopup]", own->header);
    own->editor_current = 1;
    own->modified = 1;
    // Makes the kind 5 file the only current one, so the save runs with a current file that must
    // get no key.
    for (ScriptFile *f = popup_files; f; f = f->next)
        f->editor_current = f == own;
    ASSERT_EQ(1, popup_save_files(2));
    EXPECT_EQ("keep.ini", key("n7"));
    EXPECT_EQ("", key("n5"));
    // Kind 5 is still written to its own file when modified, but never named in [pfiles].
    popup_unload_kind(5);
    EXPECT_EQ(nullptr, popup_lines_owner(5));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), kinds());
    // Unloading a kind that is not loaded changes nothing.
    popup_unload_kind(5);
    EXPECT_EQ(5u, kinds().size());
}

TEST_F(PopupFiles, ModifiedFilesAreWrittenOnlyWhenTheModeAsks)
{
    file("popups.ini", "[mpopup]\nn0=A:/a\n");
    popup_load_all_files();
    ScriptFile *f = popup_lines_owner(0);
    // The old text is released with free, so its replacement comes from strdup to match the same
    // allocator.
    free(f->lines->text);
    f->lines->text = strdup("Changed:/c");
    // Both flags are set so the two saves can be told apart: mode 0 leaves the file unwritten and
    // still modified, mode 1 writes it and clears both.
    f->modified = f->reload_pending = 1;
    ASSERT_EQ(1, popup_save_files(0));
    EXPECT_EQ(std::string::npos, read("popups.ini").find("Changed"));
    EXPECT_EQ(1, f->modified);
    ASSERT_EQ(1, popup_save_files(1));
    std::string text = read("popups.ini");
    // Matching the header together with the key proves the line went into its own section.
    EXPECT_NE(std::string::npos, text.find("[mpopup]\nn0=Changed:/c")) << text;
    EXPECT_EQ(0, f->modified);
    EXPECT_EQ(0, f->reload_pending);
}

TEST_F(PopupFiles, ScriptFileLookupsSeeThePopupList)
{
    popup_load_all_files();
    ScriptFile *f = popup_lines_owner(3);
    EXPECT_EQ(1, popup_is_file(f));
    EXPECT_EQ(1, scriptfile_is_valid(f));
    // An id belongs to one record, while all five share a path: the id finds kind 3, but the path
    // lookup below gives the first in the list.
    EXPECT_EQ(f, scriptfile_find_by_id(f->id));
    EXPECT_EQ(0, popup_is_file(nullptr));
    // A path is known as a loaded script file whichever list holds it.
    EXPECT_EQ(popup_files, scriptfile_find_by_path(temp.path("popups.ini").c_str()));
    ScriptFile *remote = script("r.qbs", "on *:TEXT:*:#:/x\n");
    EXPECT_EQ(remote, scriptfile_find_by_path(temp.path("r.qbs").c_str()));
    EXPECT_EQ(nullptr, scriptfile_find_by_path(temp.path("other.qbs").c_str()));
    EXPECT_EQ(nullptr, popup_load_file("", 0));
    // Frees the record behind f too, so f must not be used after this.
    popup_free_all_files();
    EXPECT_EQ(nullptr, popup_files);
    EXPECT_EQ(nullptr, popup_get_current_file());
}

}  // namespace
}  // namespace events_test
