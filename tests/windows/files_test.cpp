// The emulated DOS on Windows' file API, where Windows differs from Linux:
// names as Windows compares them, paths beyond 260 characters and with
// blanks, the read-only attribute, and a file another program holds open.
#include <windows.h>
// pc.h and keys.h (through the harness) name DOS's attribute of a folder
// and the PC's Delete key as Windows' header names its own.
#undef FILE_ATTRIBUTE_DIRECTORY
#undef DELETE

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "harness/harness.h"
#include "harness/temporary_directory.h"
#include "pc/emulated/machine.h"
#include "pc/pc.h"

namespace {

using harness::TemporaryDirectory;

void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_handle(uint16_t handle) {
    char buffer[64];
    const pc::DosResult got = pc::dos_read(handle, buffer, sizeof buffer);
    EXPECT_TRUE(got.ok());
    return std::string(buffer, got.ok() ? got.value : 0);
}

TEST(WindowsFiles, AFolderBeyond260CharactersWithBlanksAndANameInAnyCase) {
    TemporaryDirectory top("lxconfig-windows");
    std::filesystem::path folder = top.path;
    while (folder.wstring().size() < 300)
        folder /= "a folder with blanks";
    std::filesystem::create_directories(L"\\\\?\\" + folder.wstring());
    write(L"\\\\?\\" + (folder / "leximor.cfg").wstring(), "settings");
    emulated::Settings settings;
    settings.directory = folder;
    emulated::Machine machine(settings);

    const pc::DosResult opened = pc::dos_open("LEXIMOR.CFG", 0);
    ASSERT_TRUE(opened.ok()) << opened.error;
    EXPECT_EQ(read_handle(opened.value), "settings");
    EXPECT_TRUE(pc::dos_close(opened.value).ok());
    // A save's steps: a new file beside, then put in its place.
    const pc::DosResult made = pc::dos_create_new("LEXIMOR.$$$", 0);
    ASSERT_TRUE(made.ok()) << made.error;
    EXPECT_TRUE(pc::dos_write(made.value, "new", 3).ok());
    EXPECT_TRUE(pc::dos_commit(made.value).ok());
    EXPECT_TRUE(pc::dos_close(made.value).ok());
    EXPECT_TRUE(pc::dos_replace_file("LEXIMOR.$$$", "Leximor.Cfg").ok());
    EXPECT_EQ(read(L"\\\\?\\" + (folder / "leximor.cfg").wstring()), "new");
    EXPECT_FALSE(std::filesystem::exists(L"\\\\?\\" + (folder / "LEXIMOR.$$$").wstring()));
}

TEST(WindowsFiles, TheReplacementKeepsTheOldFilesAttributes) {
    harness::TestPc pc;
    pc.write_file("LEXIMOR.CFG", {'o', 'l', 'd'});
    pc.write_file("LEXIMOR.$$$", {'n', 'e', 'w'});
    const std::wstring path = (pc.directory() / "LEXIMOR.CFG").wstring();
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_TRUE(pc::dos_replace_file("LEXIMOR.$$$", "LEXIMOR.CFG").ok());
    EXPECT_EQ(pc.read_file("LEXIMOR.CFG"), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN,
              DWORD{FILE_ATTRIBUTE_HIDDEN});
    EXPECT_FALSE(pc.file_exists("LEXIMOR.$$$"));
}

TEST(WindowsFiles, AReadOnlyFileIsNeitherOpenedForWritingNorReplaced) {
    harness::TestPc pc;
    pc.write_file("LEXIMOR.CFG", {'o', 'l', 'd'});
    pc.write_file("LEXIMOR.$$$", {'n', 'e', 'w'});
    const std::wstring path = (pc.directory() / "LEXIMOR.CFG").wstring();
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(pc::dos_get_attributes("LEXIMOR.CFG").value, pc::FILE_ATTRIBUTE_READ_ONLY);
    EXPECT_EQ(pc::dos_open("LEXIMOR.CFG", 2).error, pc::DOS_ACCESS_DENIED);
    EXPECT_EQ(pc::dos_replace_file("LEXIMOR.$$$", "LEXIMOR.CFG").error, pc::DOS_ACCESS_DENIED);
    EXPECT_EQ(pc.read_file("LEXIMOR.CFG"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY,
              DWORD{FILE_ATTRIBUTE_READONLY});
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsFiles, AFileAnotherProgramHoldsWithoutSharingIsNotReplacedAndTheCopyStays) {
    // Another program reads the file and lets nobody write or remove it
    // meanwhile: the replace fails, and both files are as they were.
    harness::TestPc pc;
    pc.write_file("LEXIMOR.CFG", {'o', 'l', 'd'});
    pc.write_file("LEXIMOR.$$$", {'n', 'e', 'w'});
    const HANDLE held =
        CreateFileW((pc.directory() / "LEXIMOR.CFG").wstring().c_str(), GENERIC_READ,
                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(pc::dos_open("LEXIMOR.CFG", 1).error, pc::DOS_ACCESS_DENIED);
    const pc::DosResult replaced = pc::dos_replace_file("LEXIMOR.$$$", "LEXIMOR.CFG");
    EXPECT_FALSE(replaced.ok());
    CloseHandle(held);
    EXPECT_EQ(pc.read_file("LEXIMOR.CFG"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(pc.read_file("LEXIMOR.$$$"), (std::vector<uint8_t>{'n', 'e', 'w'}));
    // Let go, the same replace goes through.
    EXPECT_TRUE(pc::dos_replace_file("LEXIMOR.$$$", "LEXIMOR.CFG").ok());
    EXPECT_EQ(pc.read_file("LEXIMOR.CFG"), (std::vector<uint8_t>{'n', 'e', 'w'}));
}

}  // namespace
