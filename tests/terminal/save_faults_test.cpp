// The save of the real lxconfig against real faults, as a user without
// privileges (root ignores permissions, so a run as root drops to nobody):
// read-only places, an unreadable file, a file-size limit, a full file
// system, links at the file and at the temporary name, kept permissions; and
// SIGKILL at random moments of a save, which must leave the old or the new
// file, never anything else.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "pty_session.h"

namespace terminal::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

const char* const DIALOG = "Running LXCONFIG for first time.";
const char* const MENU = "Configuration options";
const char* const SAVE_ERROR = "Error saving config file";
const char* const CREATION_ERROR = "Error creating new config file";
const char* const TO_SAVE = "\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\r";  // the bar to "Save, then exit"
constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

bool as_root() {
    return ::geteuid() == 0;
}

// 252 bytes whose checksum is wrong: the invalid-file dialog, then a save
// writes the defaults over it.
Bytes old_image() {
    return Bytes(252, 'x');
}

Bytes read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

void give_to_user(const fs::path& path) {
    if (as_root()) {
        ASSERT_EQ(::lchown(path.c_str(), NOBODY, NOGROUP), 0) << path;
    }
}

std::vector<std::string> names_in(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A scratch tree the user may enter, with a copy of the program the user may
// run wherever the build tree lies.
struct Scratch {
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "lxconfig-save-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root = pattern;
        fs::permissions(root, fs::perms(0755));
        program = root / "lxconfig";
        fs::copy_file(LXCONFIG_PATH, program);
        fs::permissions(program, fs::perms(0755));
    }
    ~Scratch() {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(root, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(root, ignored);
    }
    // A directory of the user's own.
    fs::path directory(const std::string& name) {
        fs::path made = root / name;
        fs::create_directory(made);
        give_to_user(made);
        return made;
    }
    fs::path root;
    fs::path program;
};

// The program in a terminal of its own, as the user, with an optional
// file-size limit in bytes.
PtyOptions run_options(const Scratch& scratch, const fs::path& directory,
                       std::optional<long> file_size_limit = {}) {
    PtyOptions o;
    if (file_size_limit) {
        o.argv = {"/usr/bin/prlimit", "--fsize=" + std::to_string(*file_size_limit), "--"};
    }
    if (as_root()) {
        for (const char* part :
             {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"})
            o.argv.push_back(part);
    }
    o.argv.push_back(scratch.program.string());
    o.directory = directory.string();
    return o;
}

int exit_code(std::optional<int> status) {
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// Past the dialog for the old file (Esc keeps it) to a save; the return code,
// with a key for the save-error notice should it show.
struct SaveRun {
    int return_code = -1;
    bool save_error_shown = false;
};

SaveRun save_defaults_over_old_file(PtySession& session) {
    SaveRun run;
    EXPECT_TRUE(session.wait_for_text(DIALOG)) << session.screen().text();
    session.send("\x1b");
    EXPECT_TRUE(session.wait_for_text(MENU)) << session.screen().text();
    session.send(TO_SAVE);
    // Either the notice shows, or the program ends and the menu is gone.
    session.wait_for(
        [&] {
            const std::string text = session.screen().text();
            return text.find(SAVE_ERROR) != std::string::npos ||
                   text.find(MENU) == std::string::npos;
        },
        5000);
    if (session.screen().text().find(SAVE_ERROR) != std::string::npos) {
        run.save_error_shown = true;
        session.send(" ");
    }
    run.return_code = exit_code(session.wait_exit());
    return run;
}

// What a save writes over the old file when nothing goes wrong.
Bytes defaults_saved(Scratch& scratch) {
    fs::path directory = scratch.directory("reference");
    write_bytes(directory / "LEXIMOR.CFG", old_image());
    give_to_user(directory / "LEXIMOR.CFG");
    PtySession session(run_options(scratch, directory));
    EXPECT_EQ(save_defaults_over_old_file(session).return_code, 0);
    Bytes saved = read_bytes(directory / "LEXIMOR.CFG");
    EXPECT_EQ(saved.size(), 252u);
    EXPECT_NE(saved, old_image());
    return saved;
}

TEST(RealFaults, AFailedSaveLeavesTheFileAsItWasAndSaysSo) {
    Scratch scratch;
    struct Case {
        const char* fault;
        std::function<void(const fs::path&)> arrange;
        std::optional<long> file_size_limit;
    };
    const std::vector<Case> cases = {
        {"read-only directory", [](const fs::path& d) { fs::permissions(d, fs::perms(0555)); }, {}},
        {"read-only file",
         [](const fs::path& d) { fs::permissions(d / "LEXIMOR.CFG", fs::perms(0444)); },
         {}},
        {"no file may grow (ulimit -f 0)", [](const fs::path&) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        fs::path directory = scratch.directory("fault" + std::to_string(&c - cases.data()));
        write_bytes(directory / "LEXIMOR.CFG", old_image());
        give_to_user(directory / "LEXIMOR.CFG");
        c.arrange(directory);
        PtySession session(run_options(scratch, directory, c.file_size_limit));
        SaveRun run = save_defaults_over_old_file(session);
        EXPECT_TRUE(run.save_error_shown) << session.screen().text();
        EXPECT_EQ(run.return_code, 1);
        EXPECT_EQ(read_bytes(directory / "LEXIMOR.CFG"), old_image());
        EXPECT_EQ(names_in(directory), std::vector<std::string>{"LEXIMOR.CFG"});
    }
}

// A tmpfs of 16 KiB whose every block is taken, mounted in a mount namespace
// of the program's own (a user namespace lets any user mount one there); what
// the program left is copied out before the namespace goes.
TEST(RealFaults, AFullFileSystemFailsTheSave) {
    Scratch scratch;
    // The test's own, not the user's: the namespace maps the test's user alone.
    const fs::path directory = scratch.root / "full";
    const fs::path out = scratch.root / "full-out";
    fs::create_directory(directory);
    fs::create_directory(out);
    write_bytes(out / "old", old_image());
    const char* const script = R"(set -e
        mount -t tmpfs -o size=16k,mode=0755 lxconfig "$1"
        cp "$3/old" "$1/LEXIMOR.CFG"
        dd if=/dev/zero of="$1/filler" bs=512 2>/dev/null || true
        cd "$1"
        set +e
        "$2"
        code=$?
        ls -A "$1" >"$3/names"
        cat "$1/LEXIMOR.CFG" >"$3/after"
        stat -c %s "$1/filler" >"$3/filler-size"
        exit $code)";
    PtyOptions options;
    options.argv = {"/usr/bin/unshare",
                    "--map-root-user",
                    "--mount",
                    "--",
                    "/bin/sh",
                    "-c",
                    script,
                    "sh",
                    directory.string(),
                    scratch.program.string(),
                    out.string()};
    PtySession session(options);
    SaveRun run = save_defaults_over_old_file(session);
    EXPECT_TRUE(run.save_error_shown) << session.screen().text();
    EXPECT_EQ(run.return_code, 1);
    EXPECT_EQ(read_bytes(out / "after"), old_image());
    const Bytes names = read_bytes(out / "names");
    EXPECT_EQ(std::string(names.begin(), names.end()), "LEXIMOR.CFG\nfiller\n");
    std::ifstream filler_size(out / "filler-size");
    uintmax_t size = 0;
    ASSERT_TRUE(filler_size >> size);
    EXPECT_GT(size, 0u);
    EXPECT_LT(size, 16u * 1024);
}

TEST(RealFaults, AFileThatCannotBeReadIsNeverTruncated) {
    Scratch scratch;
    fs::path directory = scratch.directory("unreadable");
    write_bytes(directory / "LEXIMOR.CFG", old_image());
    give_to_user(directory / "LEXIMOR.CFG");
    fs::permissions(directory / "LEXIMOR.CFG", fs::perms(0200));
    PtySession session(run_options(scratch, directory));
    ASSERT_TRUE(session.wait_for_text(DIALOG)) << session.screen().text();
    session.send("\r");
    EXPECT_TRUE(session.wait_for_text(CREATION_ERROR)) << session.screen().text();
    session.send("\r");
    EXPECT_EQ(exit_code(session.wait_exit()), 1);
    // Readable again for the test itself, which may be the file's owner.
    EXPECT_EQ(fs::status(directory / "LEXIMOR.CFG").permissions(), fs::perms(0200));
    fs::permissions(directory / "LEXIMOR.CFG", fs::perms(0600));
    EXPECT_EQ(read_bytes(directory / "LEXIMOR.CFG"), old_image());
}

TEST(RealFaults, ASaveKeepsTheFilesPermissionsNamesAndLinks) {
    Scratch scratch;
    const Bytes saved = defaults_saved(scratch);
    const Bytes outsiders = {'k', 'e', 'e', 'p'};
    struct Case {
        const char* situation;
        // Makes LEXIMOR.CFG (holding the old image) and whatever stands beside it.
        std::function<void(const fs::path&)> arrange;
        std::function<void(const fs::path&)> check;
    };
    const std::vector<Case> cases = {
        {"a 0600 file",
         [](const fs::path& d) { fs::permissions(d / "LEXIMOR.CFG", fs::perms(0600)); },
         [](const fs::path& d) {
             EXPECT_EQ(fs::status(d / "LEXIMOR.CFG").permissions(), fs::perms(0600));
         }},
        {"a second hard link",
         [](const fs::path& d) { fs::create_hard_link(d / "LEXIMOR.CFG", d / "second.cfg"); },
         [&](const fs::path& d) {
             EXPECT_EQ(read_bytes(d / "second.cfg"), saved);
             EXPECT_TRUE(fs::equivalent(d / "LEXIMOR.CFG", d / "second.cfg"));
             EXPECT_EQ(fs::hard_link_count(d / "LEXIMOR.CFG"), 2u);
         }},
        {"a symbolic link to a file elsewhere",
         [](const fs::path& d) {
             fs::create_directory(d / "real");
             give_to_user(d / "real");
             fs::rename(d / "LEXIMOR.CFG", d / "real" / "target.cfg");
             fs::create_symlink("real/target.cfg", d / "LEXIMOR.CFG");
             give_to_user(d / "LEXIMOR.CFG");
         },
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "LEXIMOR.CFG"));
             EXPECT_EQ(fs::read_symlink(d / "LEXIMOR.CFG"), "real/target.cfg");
             EXPECT_EQ(read_bytes(d / "real" / "target.cfg"), saved);
             EXPECT_EQ(names_in(d / "real"), std::vector<std::string>{"target.cfg"});
         }},
        {"the temporary names taken by links to an outside file",
         [&](const fs::path& d) {
             write_bytes(d / "outside", outsiders);
             give_to_user(d / "outside");
             fs::create_hard_link(d / "outside", d / "LEXIMOR.$$$");
             fs::create_symlink("outside", d / "LEXIMOR.$01");
             fs::create_hard_link(d / "LEXIMOR.CFG", d / "LEXIMOR.$02");
         },
         [&](const fs::path& d) {
             EXPECT_EQ(read_bytes(d / "outside"), outsiders);
             EXPECT_EQ(read_bytes(d / "LEXIMOR.$$$"), outsiders);
             EXPECT_TRUE(fs::is_symlink(d / "LEXIMOR.$01"));
             EXPECT_FALSE(fs::exists(d / "LEXIMOR.$03"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        fs::path directory = scratch.directory("keep" + std::to_string(&c - cases.data()));
        write_bytes(directory / "LEXIMOR.CFG", old_image());
        give_to_user(directory / "LEXIMOR.CFG");
        c.arrange(directory);
        PtySession session(run_options(scratch, directory));
        SaveRun run = save_defaults_over_old_file(session);
        EXPECT_FALSE(run.save_error_shown) << session.screen().text();
        EXPECT_EQ(run.return_code, 0);
        EXPECT_EQ(read_bytes(directory / "LEXIMOR.CFG"), saved);
        c.check(directory);
    }
}

TEST(CrashConsistency, SigkillAtAnyMomentOfASaveLeavesTheOldOrTheNewFile) {
    Scratch scratch;
    const Bytes saved = defaults_saved(scratch);
    fs::path directory = scratch.directory("crash");

    // How long it takes from the key to the new file in place: the kills are
    // spread over twice that, so some land before, inside and after the save.
    int64_t save_ns = 0;
    // The old file in place, the program at the main menu, the keys of the
    // save sent.
    auto start_saving = [&](PtySession& session) {
        ASSERT_TRUE(session.wait_for_text(DIALOG));
        session.send("\x1b");
        ASSERT_TRUE(session.wait_for_text(MENU));
        session.send(TO_SAVE);
    };
    auto old_file_in_place = [&] {
        write_bytes(directory / "LEXIMOR.CFG", old_image());
        give_to_user(directory / "LEXIMOR.CFG");
    };
    for (int i = 0; i < 3; ++i) {
        old_file_in_place();
        PtySession session(run_options(scratch, directory));
        ASSERT_NO_FATAL_FAILURE(start_saving(session));
        const int64_t sent = now_ns();
        while (read_bytes(directory / "LEXIMOR.CFG") != saved) {
            ASSERT_LT(now_ns() - sent, 5'000'000'000) << "the save never came";
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        save_ns = std::max(save_ns, now_ns() - sent);
        ASSERT_EQ(exit_code(session.wait_exit()), 0);
    }

    constexpr int RUNS = 300;
    constexpr int64_t TIME_BOUND_NS = 120'000'000'000;
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int64_t> delay_ns(0, 2 * save_ns);
    int old_kept = 0, new_kept = 0, temporary_left = 0;
    const int64_t started = now_ns();
    for (int run = 0; run < RUNS; ++run) {
        ASSERT_LT(now_ns() - started, TIME_BOUND_NS) << "after " << run << " runs";
        for (const std::string& name : names_in(directory))
            fs::remove(directory / name);
        old_file_in_place();
        {
            PtySession session(run_options(scratch, directory));
            ASSERT_NO_FATAL_FAILURE(start_saving(session));
            std::this_thread::sleep_for(std::chrono::nanoseconds(delay_ns(random)));
            session.signal(SIGKILL);
            session.wait_exit();
        }
        const Bytes file = read_bytes(directory / "LEXIMOR.CFG");
        ASSERT_TRUE(file == old_image() || file == saved)
            << "run " << run << ": " << file.size() << " bytes, neither old nor new";
        (file == saved ? new_kept : old_kept)++;
        if (names_in(directory).size() > 1) ++temporary_left;
    }
    const double seconds = static_cast<double>(now_ns() - started) / 1e9;
    std::printf(
        "%d SIGKILLs in %.1f s (save %.2f ms): old file %d, new file %d, "
        "temporary file left %d\n",
        RUNS, seconds, static_cast<double>(save_ns) / 1e6, old_kept, new_kept, temporary_left);
    EXPECT_GT(old_kept, 0) << "no kill came before the file was replaced";
    EXPECT_GT(new_kept, 0) << "no kill came after the file was replaced";
}

}  // namespace
}  // namespace terminal::testing
