// The DOS of the emulated PC: file handles on the files of the current
// directory, injected faults, memory allocation, termination and the PSP.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/file_size_limit.h"
#include "harness/harness.h"
#include "pc/emulated/host_files.h"
#include "pc/pc.h"

namespace {

using emulated::FileFault;
using emulated::FileService;
using harness::TestPc;

// Copies the characters alone, without a terminating zero, so the result compares equal to the raw
// contents that read_file gives back.
std::vector<uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Reads from the handle's current position in pieces of at most 64 bytes until a read succeeds
// with zero bytes, which is how DOS reports the end of a file. A short piece does not end the
// loop. The handle stays open and the caller closes it.
std::string read_all(uint16_t handle) {
    std::string text;
    char buffer[64];
    for (;;) {
        const pc::DosResult got = pc::dos_read(handle, buffer, sizeof buffer);
        EXPECT_TRUE(got.ok());
        // EXPECT_TRUE records a failure but lets the function go on, so the error has to be tested
        // again here. Without that a handle that keeps failing would loop for ever.
        if (!got.ok() || got.value == 0) return text;
        text.append(buffer, got.value);
    }
}

TEST(DosFiles, NamesAreFoundWhateverTheCaseOfTheirLetters) {
    TestPc pc;
    pc.write_file("leximor.cfg", bytes("old contents"));

    const pc::DosResult opened = pc::dos_open("LEXIMOR.CFG", 0);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(read_all(opened.value), "old contents");
    EXPECT_TRUE(pc::dos_close(opened.value).ok());

    // Create truncates the existing file under its own name.
    const pc::DosResult created = pc::dos_create("Leximor.Cfg", 0);
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(pc::dos_write(created.value, "new", 3).value, 3);
    EXPECT_TRUE(pc::dos_close(created.value).ok());
    // A single entry shows that the create found the existing file through its differently spelled
    // name and did not put a second file beside it.
    EXPECT_EQ(pc.file_names(), std::vector<std::string>{"leximor.cfg"});
    // The three bytes written are shorter than the twelve that were there, so a create that failed
    // to truncate would leave "new contents" here.
    EXPECT_EQ(pc.read_file("leximor.cfg"), bytes("new"));

    // A new file takes the name as the program spells it.
    const pc::DosResult fresh = pc::dos_create("NEW.TMP", 0);
    ASSERT_TRUE(fresh.ok());
    pc::dos_close(fresh.value);
    EXPECT_TRUE(pc.file_exists("NEW.TMP"));
    EXPECT_TRUE(pc::dos_delete("new.tmp").ok());
    EXPECT_EQ(pc.file_names(), std::vector<std::string>{"leximor.cfg"});
}

TEST(DosFiles, NamesThatNameNoFileHereAreRefused) {
    TestPc pc;
    pc.write_file("A.CFG", bytes("x"));
    struct Case {
        const char* name;
        uint16_t error;
    };
    // A plain name that matches nothing, the empty one included, gives file not found. A name with
    // a directory or drive part gives path not found, whatever file it ends in: A.CFG does exist
    // here, yet "C:A.CFG" is refused for its form.
    const Case cases[] = {
        {"MISSING.CFG", pc::DOS_FILE_NOT_FOUND}, {"", pc::DOS_FILE_NOT_FOUND},
        {"sub/A.CFG", pc::DOS_PATH_NOT_FOUND},   {"..\\A.CFG", pc::DOS_PATH_NOT_FOUND},
        {"C:A.CFG", pc::DOS_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pc::dos_open(c.name, 0).error, c.error);
        EXPECT_EQ(pc::dos_delete(c.name).error, c.error);
    }
    EXPECT_EQ(pc::dos_create("sub/B.CFG", 0).error, pc::DOS_PATH_NOT_FOUND);
    EXPECT_EQ(pc.file_names(), std::vector<std::string>{"A.CFG"});
}

// Directories, FIFOs and links to anything but a regular file are never
// opened, created over, deleted or replaced, and a FIFO never makes the
// program wait.
TEST(DosFiles, OnlyRegularFilesAreTouched) {
    TestPc pc;
    pc.write_file("target.txt", bytes("keep"));
    std::filesystem::create_directory(pc.directory() / "folder.cfg");
    ASSERT_EQ(::mkfifo((pc.directory() / "pipe.cfg").c_str(), 0644), 0);
    // A relative link target is resolved from the directory that holds the link, so these three
    // point at neighbours in the test directory. The last one's target is never made, which leaves
    // that link dangling.
    std::filesystem::create_symlink("folder.cfg", pc.directory() / "dirlink.cfg");
    std::filesystem::create_symlink("pipe.cfg", pc.directory() / "fifolink.cfg");
    std::filesystem::create_symlink("missing.txt", pc.directory() / "dangling.cfg");
    pc.write_file("SOURCE.TMP", bytes("source"));

    // The names are in capitals while the entries on disk are in small letters, so each call first
    // has to match the name without regard to case and only then refuse what it found.
    for (const char* name :
         {"FOLDER.CFG", "PIPE.CFG", "DIRLINK.CFG", "FIFOLINK.CFG", "DANGLING.CFG"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pc::dos_open(name, 0).error, pc::DOS_ACCESS_DENIED);
        EXPECT_EQ(pc::dos_create(name, 0).error, pc::DOS_ACCESS_DENIED);
        // Create-new asks only whether the name is taken, so its answer differs from the other
        // calls: even the dangling link counts as an existing file.
        EXPECT_EQ(pc::dos_create_new(name, 0).error, pc::DOS_FILE_EXISTS);
        EXPECT_EQ(pc::dos_delete(name).error, pc::DOS_ACCESS_DENIED);
        EXPECT_EQ(pc::dos_replace_file("SOURCE.TMP", name).error, pc::DOS_ACCESS_DENIED);
        EXPECT_EQ(pc::dos_replace_file(name, "OTHER.CFG").error, pc::DOS_ACCESS_DENIED);
    }
    // The refused opens and creates must not use up a handle, and creating over the dangling link
    // must not bring its target into being.
    EXPECT_EQ(pc.machine().open_files(), 0u);
    EXPECT_FALSE(std::filesystem::exists(pc.directory() / "missing.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(pc.directory() / "folder.cfg"));
    EXPECT_TRUE(std::filesystem::is_fifo(pc.directory() / "pipe.cfg"));
    EXPECT_EQ(pc.read_file("SOURCE.TMP"), bytes("source"));
}

// A link to a regular file stands for that file: read through, replaced in
// the target's own directory with the link left as it is, never deleted by
// its name, never the source of a replace.
TEST(DosFiles, ALinkToARegularFileIsThatFile) {
    TestPc pc;
    const auto elsewhere = pc.directory() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    // The first link has its target beside it, the second in another directory. Both passes use
    // the name NEW.TMP, which works because a successful replace takes that file away before the
    // next pass writes it again.
    for (const auto& [link, target] : {std::pair{"near.cfg", pc.directory() / "near.txt"},
                                       std::pair{"far.cfg", elsewhere / "far.txt"}}) {
        SCOPED_TRACE(link);
        {
            std::FILE* file = std::fopen(target.c_str(), "wb");
            std::fputs("old", file);
            std::fclose(file);
        }
        std::filesystem::create_symlink(target, pc.directory() / link);
        pc::DosResult opened = pc::dos_open(link, 0);
        ASSERT_TRUE(opened.ok());
        // Eight zeroed bytes leave a terminator after the three that are read, which the string
        // comparison below relies on.
        char read[8] = {};
        EXPECT_EQ(pc::dos_read(opened.value, read, sizeof read).value, 3);
        EXPECT_STREQ(read, "old");
        pc::dos_close(opened.value);
        EXPECT_EQ(pc::dos_delete(link).error, pc::DOS_ACCESS_DENIED);
        EXPECT_EQ(pc::dos_replace_file(link, "OTHER.CFG").error, pc::DOS_ACCESS_DENIED);

        pc.write_file("NEW.TMP", bytes("new"));
        EXPECT_TRUE(pc::dos_replace_file("NEW.TMP", link).ok());
        // Had the replace renamed over the link's own name, the link would now be a regular file
        // and its target would still hold "old".
        EXPECT_TRUE(std::filesystem::is_symlink(pc.directory() / link));
        EXPECT_EQ(pc.read_file(link), bytes("new"));
        EXPECT_FALSE(std::filesystem::exists(pc.directory() / "NEW.TMP"));
    }
    // Nothing is left beside the far target but the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere),
                            std::filesystem::directory_iterator()),
              1);
}

// Whose links are followed, for owners that only root could give files: the
// whole program meets the rule as real users in the save-fault tests.
TEST(DosFiles, ALinkIsFollowedOnlyWhenItsOwnersAreTrusted) {
    // The check takes a stat record and user numbers as plain values, so no file with these owners
    // has to exist and the table runs under any account.
    constexpr uid_t ROOT = 0, USER = 1000, OTHER = 1001;
    struct Case {
        mode_t folder_mode;
        uid_t folder_owner;
        uid_t link_owner;
        uid_t user;
        bool followed;
    };
    // In this table a link is followed exactly where the folder's owner and the link's owner are
    // each either the user or ROOT. Row four fails on the folder's owner although the link is
    // root's, row one on the link's owner although the folder is root's. The folder modes vary,
    // but no expected value here turns on the mode alone.
    for (const Case c : {
             Case{01777, ROOT, OTHER, USER, false},   // /tmp: another user's link
             Case{01777, ROOT, USER, USER, true},     // the user's own link
             Case{01777, ROOT, ROOT, USER, true},     // the folder owner's link
             Case{01777, OTHER, ROOT, USER, false},   // root's, in another's shared folder
             Case{01770, ROOT, OTHER, USER, false},   // sticky, only a group may write
             Case{00777, ROOT, OTHER, USER, false},   // open to all, not sticky
             Case{00755, OTHER, OTHER, ROOT, false},  // root in a user's folder, the user's link
             Case{00755, OTHER, OTHER, OTHER, true},  // the user in their own folder
             Case{00755, OTHER, ROOT, OTHER, true},   // root's link in the user's folder
             Case{00700, ROOT, ROOT, ROOT, true},     // root's own
         }) {
        // Only the type, the mode bits and the owner are filled in; the remaining members stay
        // zero.
        struct stat folder {};
        folder.st_mode = S_IFDIR | c.folder_mode;
        folder.st_uid = c.folder_owner;
        EXPECT_EQ(emulated::link_may_be_followed(folder, c.link_owner, c.user), c.followed)
            << "folder " << std::oct << c.folder_mode << std::dec << " of " << c.folder_owner
            << ", link of " << c.link_owner << ", user " << c.user;
    }
}

// The new file takes the old one's permission bits, owner and group; a file
// of several names is written over in place, so every name sees the new bytes.
TEST(DosFiles, AReplaceKeepsModeOwnerGroupAndEveryName) {
    TestPc pc;
    const auto old_path = pc.directory() / "OLD.CFG";
    pc.write_file("OLD.CFG", bytes("old"));
    ::chmod(old_path.c_str(), 0640);
    // Only root may give a file to another owner. Under an ordinary account the step is skipped,
    // and the owner checks below then compare the account's own numbers.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(old_path.c_str(), 65534, 65534), 0);
    }
    // Taken after the mode and owner are set, so that it describes the file the replace is about
    // to meet.
    struct stat before {};
    ASSERT_EQ(::stat(old_path.c_str(), &before), 0);
    pc.write_file("NEW.TMP", bytes("new"));
    ASSERT_TRUE(pc::dos_replace_file("NEW.TMP", "OLD.CFG").ok());
    struct stat after {};
    ASSERT_EQ(::stat(old_path.c_str(), &after), 0);
    // The mask drops the file type bits, which st_mode holds together with the permissions.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(after.st_ino, before.st_ino) << "one name: replaced by a rename";

    // The second name raises the link count to two, which sends the next replace down the other
    // path: the bytes are written into the existing file. A rename would give OLD.CFG a new inode
    // and leave "second" with the old contents.
    std::filesystem::create_hard_link(old_path, pc.directory() / "second");
    pc.write_file("NEWER.TMP", bytes("newer"));
    ASSERT_TRUE(pc::dos_replace_file("NEWER.TMP", "OLD.CFG").ok());
    EXPECT_EQ(pc.read_file("second"), bytes("newer"));
    EXPECT_TRUE(std::filesystem::equivalent(old_path, pc.directory() / "second"));
    // Both temporary files are gone, so the source is removed after a write in place just as it is
    // after a rename.
    EXPECT_EQ(pc.file_names(), (std::vector<std::string>{"OLD.CFG", "second"}));
}

// A write in place that fails part way leaves the file of several names
// damaged: the new file stays, whole, and the caller is told so.
TEST(DosFiles, AFailedWriteInPlaceKeepsTheNewFile) {
    TestPc pc;
    // Old and new contents are both 300 bytes and are set up before the limit of 100 applies. The
    // hard link is what makes the replace write in place; with a single name it would rename, and
    // the limit would not matter.
    pc.write_file("OLD.CFG", std::vector<uint8_t>(300, 'o'));
    std::filesystem::create_hard_link(pc.directory() / "OLD.CFG", pc.directory() / "second");
    const std::vector<uint8_t> replacement(300, 'n');
    pc.write_file("NEW.TMP", replacement);
    // No file may grow past 100 bytes: the write in place stops there.
    const pc::DosResult replaced = harness::with_file_size_limit(
        100, [] { return pc::dos_replace_file("NEW.TMP", "OLD.CFG"); });
    EXPECT_FALSE(replaced.ok());
    // The value counts even though the call failed: it tells the caller that the source file is
    // still there and holds the complete new contents.
    EXPECT_EQ(replaced.value, pc::REPLACE_FROM_KEPT);
    EXPECT_EQ(pc.read_file("NEW.TMP"), replacement);
    // The two names still share one file, so the failure did not separate them.
    EXPECT_TRUE(std::filesystem::equivalent(pc.directory() / "OLD.CFG", pc.directory() / "second"));
}

// A read-only file, as DOS keeps it: reported so by 43h, and never deleted,
// truncated or renamed over.
TEST(DosFiles, AFileThatMayNotBeWrittenIsReadOnly) {
    TestPc pc;
    pc.write_file("RO.CFG", bytes("keep"));
    pc.write_file("RW.CFG", bytes("free"));
    pc.write_file("NEW.TMP", bytes("new"));
    ::chmod((pc.directory() / "RO.CFG").c_str(), 0444);
    EXPECT_EQ(pc::dos_get_attributes("RO.CFG").value, pc::FILE_ATTRIBUTE_READ_ONLY);
    EXPECT_EQ(pc::dos_get_attributes("RW.CFG").value, 0);
    EXPECT_EQ(pc::dos_get_attributes("NONE.CFG").error, pc::DOS_FILE_NOT_FOUND);
    std::filesystem::create_directory(pc.directory() / "dir");
    EXPECT_EQ(pc::dos_get_attributes("DIR").value, pc::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(pc::dos_delete("RO.CFG").error, pc::DOS_ACCESS_DENIED);
    EXPECT_EQ(pc::dos_create("RO.CFG", 0).error, pc::DOS_ACCESS_DENIED);
    // Access mode 2 asks for reading and writing, and the read-only mode bits refuse it.
    EXPECT_EQ(pc::dos_open("RO.CFG", 2).error, pc::DOS_ACCESS_DENIED);
    EXPECT_EQ(pc::dos_replace_file("NEW.TMP", "RO.CFG").error, pc::DOS_ACCESS_DENIED);
    EXPECT_EQ(pc.read_file("RO.CFG"), bytes("keep"));
    // An existing file stops create-new even when it may be written, and the refusal comes before
    // any truncation, as the unchanged contents show.
    EXPECT_EQ(pc::dos_create_new("RW.CFG", 0).error, pc::DOS_FILE_EXISTS);
    EXPECT_EQ(pc.read_file("RW.CFG"), bytes("free"));
    EXPECT_EQ(pc.machine().open_files(), 0u);
}

// Before 3.0 there is no create-new, before 3.30 no commit.
TEST(DosFiles, OlderVersionsLackTheirLaterFunctions) {
    TestPc pc(emulated::Settings{.dos_version = pc::dos_version_number(2, 11)});
    // The major number is in the high byte and the minor in the low one, so 2.11 gives 0x02 and
    // 0x0B.
    EXPECT_EQ(pc::dos_version(), 0x020B);
    EXPECT_EQ(pc::dos_create_new("A.CFG", 0).error, pc::DOS_INVALID_FUNCTION);
    // The pc:: calls name no machine. From here on they reach this newer one, although the 2.11
    // machine still exists until the end of the test. Version 3.20 lies between the two limits: it
    // has create-new but not yet commit.
    TestPc pc32(emulated::Settings{.dos_version = pc::dos_version_number(3, 20)});
    const pc::DosResult created = pc::dos_create_new("A.CFG", 0);
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(pc::dos_commit(created.value).error, pc::DOS_INVALID_FUNCTION);
    pc::dos_close(created.value);
}

TEST(DosFiles, HandlesStartAtFiveAndAreReleasedByClose) {
    TestPc pc;
    pc.write_file("A", bytes("a"));
    const pc::DosResult first = pc::dos_open("A", 0);
    const pc::DosResult second = pc::dos_open("A", 0);
    EXPECT_EQ(first.value, 5);
    EXPECT_EQ(second.value, 6);
    EXPECT_EQ(pc.machine().open_files(), 2u);
    EXPECT_TRUE(pc::dos_close(first.value).ok());
    EXPECT_EQ(pc::dos_close(first.value).error, pc::DOS_INVALID_HANDLE);
    // The lowest free number is handed out again: 5 was released while 6 is still open.
    EXPECT_EQ(pc::dos_open("A", 0).value, 5);

    char byte;
    // Handle 99 lies beyond the highest one, 19, while 12 is within the range but not open; both
    // give the same error. These checks come before the loop below, which would open 12.
    EXPECT_EQ(pc::dos_read(99, &byte, 1).error, pc::DOS_INVALID_HANDLE);
    EXPECT_EQ(pc::dos_write(12, &byte, 1).error, pc::DOS_INVALID_HANDLE);
    EXPECT_EQ(pc::dos_commit(12).error, pc::DOS_INVALID_HANDLE);

    // Starts at 2 for handles 5 and 6, which are open at this point. The loop then adds 13 more, 7
    // to 19.
    uint16_t opened = 2;
    while (pc::dos_open("A", 0).ok())
        ++opened;
    EXPECT_EQ(opened, 15);  // handles 5 to 19
    EXPECT_EQ(pc::dos_open("A", 0).error, pc::DOS_TOO_MANY_OPEN_FILES);
    // The lack of a handle has to be noticed before the file is made, otherwise the failed create
    // would leave an empty B behind.
    EXPECT_EQ(pc::dos_create("B", 0).error, pc::DOS_TOO_MANY_OPEN_FILES);
    EXPECT_FALSE(pc.file_exists("B"));
}

TEST(DosFiles, ReadStopsShortAtTheEndAndWritingNothingTruncates) {
    TestPc pc;
    const pc::DosResult file = pc::dos_create("DATA", 0);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(pc::dos_write(file.value, "0123456789", 10).value, 10);
    pc::dos_close(file.value);

    // One position serves both reads and writes. Reading 4 bytes moves it to 4, writing "ab"
    // replaces "45" and moves it to 6, and the write of no bytes cuts the file there, dropping
    // "6789".
    const pc::DosResult reading = pc::dos_open("DATA", 2);
    char buffer[16] = {};
    EXPECT_EQ(pc::dos_read(reading.value, buffer, 4).value, 4);
    EXPECT_EQ(pc::dos_write(reading.value, "ab", 2).value, 2);
    EXPECT_EQ(pc::dos_write(reading.value, "", 0).value, 0);  // cuts the file here
    EXPECT_EQ(pc::dos_read(reading.value, buffer, 16).value, 0);
    pc::dos_close(reading.value);
    EXPECT_EQ(pc.read_file("DATA"), bytes("0123ab"));

    const pc::DosResult read_only = pc::dos_open("DATA", 0);
    EXPECT_EQ(pc::dos_read(read_only.value, buffer, 16).value, 6);
    // Access mode 0 opens for reading only, so the write fails and the file keeps its six bytes.
    EXPECT_FALSE(pc::dos_write(read_only.value, "x", 1).ok());
    pc::dos_close(read_only.value);
    EXPECT_EQ(pc.read_file("DATA"), bytes("0123ab"));
}

TEST(DosFiles, StandardOutputIsCaptured) {
    TestPc pc;
    EXPECT_EQ(pc::dos_write(pc::STDOUT_HANDLE, "hello\r\n", 7).value, 7);
    // The carriage return and line feed arrive unchanged, without any newline translation.
    EXPECT_EQ(pc.machine().standard_output(), "hello\r\n");
    EXPECT_TRUE(pc.file_names().empty());
}

TEST(DosFiles, ReplacePutsTheNewFileInPlaceOfTheOld) {
    TestPc pc;
    pc.write_file("leximor.cfg", bytes("old"));
    pc.write_file("LEXIMOR.TMP", bytes("new"));
    EXPECT_TRUE(pc::dos_replace_file("leximor.tmp", "LEXIMOR.CFG").ok());
    // The replaced file keeps the spelling it had on disk, not the one the caller used.
    EXPECT_EQ(pc.file_names(), std::vector<std::string>{"leximor.cfg"});
    EXPECT_EQ(pc.read_file("leximor.cfg"), bytes("new"));

    EXPECT_EQ(pc::dos_replace_file("GONE.TMP", "LEXIMOR.CFG").error, pc::DOS_FILE_NOT_FOUND);
    EXPECT_EQ(pc.read_file("leximor.cfg"), bytes("new"));

    pc.write_file("X.TMP", bytes("x"));
    // The old file need not exist. The replace then acts as a plain rename, and the new name is
    // spelled as the caller gave it.
    EXPECT_TRUE(pc::dos_replace_file("X.TMP", "FRESH.CFG").ok());
    EXPECT_EQ(pc.file_names(), (std::vector<std::string>{"FRESH.CFG", "leximor.cfg"}));
}

// Results are written as value, then error. A failed call carries its error code in both, which is
// why the write-protected row gives the same constant twice.
struct FaultCase {
    const char* name;
    FileFault fault;
    // What the second write of 10 bytes gives after one write of 10.
    pc::DosResult first;
    pc::DosResult second;
    // The bytes that reached the file over both writes, such as 4 + 4 = 8 in the first row.
    size_t file_size;
};

// An error of 0 with a short count is a call that succeeds but moves fewer bytes, as DOS reports a
// full disk. A skip of 1 lets one call of that service through before the fault applies. The first
// row shows that a fault is not used up by its first hit: both writes stop at 4.
TEST(DosFiles, InjectedWriteFaults) {
    // clang-format off
    const FaultCase cases[] = {
        {"disk full from the start", {.service = FileService::write, .error = 0, .short_count = 4},
         {4, 0}, {4, 0}, 8},
        {"disk full after one write", {.service = FileService::write, .error = 0, .short_count = 0, .skip = 1},
         {10, 0}, {0, 0}, 10},
        {"write fault on the second", {.service = FileService::write, .error = pc::DOS_WRITE_PROTECTED, .skip = 1},
         {10, 0}, {pc::DOS_WRITE_PROTECTED, pc::DOS_WRITE_PROTECTED}, 10},
        {"a fault of another service", {.service = FileService::read},
         {10, 0}, {10, 0}, 20},
    };
    // clang-format on
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each row starts the count of skipped calls afresh and gives the row an
        // empty directory.
        TestPc pc(emulated::Settings{.faults = {c.fault}});
        const pc::DosResult file = pc::dos_create("OUT", 0);
        ASSERT_TRUE(file.ok());
        const pc::DosResult first = pc::dos_write(file.value, "0123456789", 10);
        const pc::DosResult second = pc::dos_write(file.value, "0123456789", 10);
        EXPECT_EQ(first.value, c.first.value);
        EXPECT_EQ(first.error, c.first.error);
        EXPECT_EQ(second.value, c.second.value);
        EXPECT_EQ(second.error, c.second.error);
        // A failed or short write does not invalidate the handle, so it still has to be closed,
        // and closing it succeeds.
        EXPECT_TRUE(pc::dos_close(file.value).ok());
        EXPECT_EQ(pc.read_file("OUT").size(), c.file_size);
    }
}

TEST(DosFiles, InjectedFaultsOfTheOtherServices) {
    TestPc pc(emulated::Settings{
        .faults = {
            {.service = FileService::create, .error = pc::DOS_ACCESS_DENIED},
            {.service = FileService::open, .error = pc::DOS_FILE_NOT_FOUND, .skip = 1},
            {.service = FileService::read, .error = pc::DOS_READ_FAULT},
            {.service = FileService::commit, .error = pc::DOS_WRITE_PROTECTED},
            {.service = FileService::close, .error = pc::DOS_INVALID_HANDLE},
            {.service = FileService::replace, .error = pc::DOS_ACCESS_DENIED},
            {.service = FileService::remove, .error = pc::DOS_ACCESS_DENIED},
        }});
    // This puts the file in place although the create service is set to fail: the harness does not
    // go through the emulated calls.
    pc.write_file("A", bytes("abc"));
    EXPECT_EQ(pc::dos_create("B", 0).error, pc::DOS_ACCESS_DENIED);
    EXPECT_FALSE(pc.file_exists("B"));

    const pc::DosResult file = pc::dos_open("A", 0);
    ASSERT_TRUE(file.ok());
    // The file exists and the first open succeeded; this second one fails only because the fault
    // skips a single call.
    EXPECT_EQ(pc::dos_open("A", 0).error, pc::DOS_FILE_NOT_FOUND);
    char buffer[4];
    // The next three calls share the one handle that could be opened. Close comes last because it
    // gives the handle up even when it reports an error.
    EXPECT_EQ(pc::dos_read(file.value, buffer, 3).error, pc::DOS_READ_FAULT);
    EXPECT_EQ(pc::dos_commit(file.value).error, pc::DOS_WRITE_PROTECTED);
    EXPECT_EQ(pc::dos_close(file.value).error, pc::DOS_INVALID_HANDLE);
    EXPECT_EQ(pc.machine().open_files(), 0u);  // released all the same

    EXPECT_EQ(pc::dos_replace_file("A", "C").error, pc::DOS_ACCESS_DENIED);
    EXPECT_EQ(pc::dos_delete("A").error, pc::DOS_ACCESS_DENIED);
    // The failed replace and delete left A where it was, and no C was made.
    EXPECT_EQ(pc.file_names(), std::vector<std::string>{"A"});
}

TEST(DosFiles, ShortReadFault) {
    TestPc pc(emulated::Settings{
        .faults = {{.service = FileService::read, .error = 0, .short_count = 2}}});
    pc.write_file("A", bytes("abcdef"));
    const pc::DosResult file = pc::dos_open("A", 0);
    char buffer[8];
    EXPECT_EQ(pc::dos_read(file.value, buffer, 6).value, 2);
    // The buffer is not cleared beforehand, so only the two bytes that the read reported may be
    // looked at.
    EXPECT_EQ(std::string(buffer, 2), "ab");
    pc::dos_close(file.value);
}

TEST(DosMemory, AllocationsComeOneAfterAnotherUntilTheArenaIsUsed) {
    TestPc pc(emulated::Settings{.free_paragraphs = 1000});
    const pc::DosResult first = pc::dos_allocate(640);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value, emulated::ARENA_SEGMENT);
    // After 640 of 1000 paragraphs 360 are left, so 361 is one too many. The refused request takes
    // nothing, and exactly 360 can still be had afterwards.
    EXPECT_EQ(pc::dos_allocate(361).error, pc::DOS_INSUFFICIENT_MEMORY);
    EXPECT_EQ(pc.machine().free_paragraphs(), 360u);
    const pc::DosResult second = pc::dos_allocate(360);
    ASSERT_TRUE(second.ok());
    // Segment numbers count paragraphs, so the second block starts 640 segments after the first,
    // with no gap between them.
    EXPECT_EQ(second.value, emulated::ARENA_SEGMENT + 640);
    EXPECT_EQ(pc.machine().free_paragraphs(), 0u);
    EXPECT_EQ(pc::dos_allocate(1).error, pc::DOS_INSUFFICIENT_MEMORY);
}

// A host that ends the run from inside a key wait, by throwing Terminated with code 7, and keeps
// the return codes it is told of. The two ways of ending a program can so be told apart.
class RecordingHost : public emulated::Host {
public:
    void wait_for_key(emulated::Machine&) override { throw emulated::Terminated{7}; }
    void program_ended(emulated::Machine&, int return_code) override {
        ended.push_back(return_code);
    }
    std::vector<int> ended;
};

TEST(DosProcess, TerminateUnwindsToRunWithTheReturnCode) {
    emulated::Machine machine;
    RecordingHost host;
    machine.set_host(&host);
    bool after = false;
    // Terminate does not return to its caller: the rest of the program body is skipped, and run
    // hands back the code that was passed.
    EXPECT_EQ(machine.run([&] {
        pc::dos_terminate(4);
        after = true;
    }),
              std::optional<int>(4));
    EXPECT_FALSE(after);
    EXPECT_EQ(machine.return_code(), std::optional<int>(4));
    EXPECT_EQ(host.ended, std::vector<int>{4});

    // A body that simply returns gives no return code, which differs from ending with code 0. The
    // list checked at the end still holds only the 4, so the host is not notified of this either.
    EXPECT_EQ(machine.run([] {}), std::nullopt);

    // A host that ends the run itself is not told that the program ended.
    EXPECT_EQ(machine.run([] { pc::bios_read_key(); }), std::optional<int>(7));
    EXPECT_EQ(host.ended, std::vector<int>{4});
}

TEST(DosProcess, CommandTailInTheProgramSegmentPrefix) {
    emulated::Machine machine(emulated::Settings{.command_tail = " /L"});
    const uint16_t psp = pc::dos_psp_segment();
    EXPECT_EQ(psp, emulated::PSP_SEGMENT);
    // The byte at offset 0x80 counts the characters of the tail: the space, the slash and the L,
    // but not the carriage return that follows them.
    EXPECT_EQ(pc::read_byte(pc::far_address(psp, 0x80)), 3);
    std::string tail;
    // Four bytes, 0x81 to 0x84: the three that are counted and the carriage return that closes the
    // tail.
    for (uint16_t offset = 0x81; offset < 0x85; ++offset) {
        tail += static_cast<char>(pc::read_byte(pc::far_address(psp, offset)));
    }
    EXPECT_EQ(tail, " /L\r");
}

}  // namespace
