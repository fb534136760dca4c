// The registry of picture kinds, the extension rule, and the loader's
// failures for names and files, checked without a frame.
#include "graphics/bitmap_graphic.hpp"
#include "graphics/picture_file.hpp"
#include "graphics/picture_kinds.hpp"
#include "graphics/picture_loader.hpp"
#include "graphics/system_picture.hpp"
#include "support/failure_recorder.hpp"
#include "support/files.hpp"
#include "support/jpeg_writer.hpp"
#include "support/picture_bytes.hpp"
#include "support/pixels.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace painel_test;

namespace {

// Each case pins down the rule: the extension is the text after the last full stop, unless a
// slash, backslash or colon comes after that stop. So "C:\\fotos.novas\\carne" and "a.b:c" give
// "", while ".ico" gives "ico". Case and trailing blanks are kept as written, and a name ending in
// a full stop gives "".
TEST(PictureExtension, TakesWhatFollowsTheLastFullStopUnlessASeparatorComesLater) {
    struct Case {
        const char* name;
        const char* extension;
    } cases[] = {
        {"carne.jpg", "jpg"},
        {"CARNE.JPG", "JPG"},
        {"fotos/carne.jpeg", "jpeg"},
        {"fotos\\carne.bmp", "bmp"},
        {"C:\\fotos.novas\\carne", ""},
        {"/srv/fotos.novas/carne", ""},
        {"C:carne", ""},
        {"a.b:c", ""},
        {"carne.", ""},
        {"carne", ""},
        {"", ""},
        {".ico", "ico"},
        {"carne.tar.gz", "gz"},
        {"carne.jpg   ", "jpg   "},
        {"carne.Jpg", "Jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graphics::pictureExtension(c.name), c.extension) << c.name;
}

// Seven kinds are expected, and the empty extension maps to the system picture with an empty
// description.
TEST(PictureKinds, RegistryHoldsOneEntryPerLowerCaseExtension) {
    struct Case {
        const char* extension;
        graphics::PictureKind kind;
        const char* description;
    } cases[] = {
        {"wmf", graphics::PictureKind::Metafile, "Metafiles"},
        {"emf", graphics::PictureKind::Metafile, "Enhanced Metafiles"},
        {"ico", graphics::PictureKind::Icon, "Icons"},
        {"bmp", graphics::PictureKind::Bitmap, "Bitmaps"},
        {"jpeg", graphics::PictureKind::Jpeg, "JPEG Image File"},
        {"jpg", graphics::PictureKind::Jpeg, "JPEG Image File"},
        {"", graphics::PictureKind::SystemPicture, ""},
    };
    // The count must equal the number of cases, so any kind added to the registry without a case
    // here fails this line.
    EXPECT_EQ(graphics::pictureKinds().size(), std::size(cases));
    for (const auto& c : cases) {
        const auto* entry = graphics::findPictureKind(c.extension);
        ASSERT_NE(entry, nullptr) << c.extension;
        EXPECT_EQ(entry->kind, c.kind) << c.extension;
        EXPECT_EQ(entry->description, c.description) << c.extension;
    }
    // Comparing the returned pointers shows that a lookup in any letter case finds the very same
    // registry entry.
    EXPECT_EQ(graphics::findPictureKind("JPG"), graphics::findPictureKind("jpg"));
    EXPECT_EQ(graphics::findPictureKind("EmF"), graphics::findPictureKind("emf"));
    // Lookup neither trims nor matches a prefix, so a blank, an extra letter or a trailing full
    // stop gives nullptr. gif and png have no entry.
    for (const char* unknown : {"gif", "png", "jpg ", " jpg", "jp", "jpgx", "bmp."})
        EXPECT_EQ(graphics::findPictureKind(unknown), nullptr) << unknown;
}

// The extension is quoted as written, with its case and blanks. The nonexistent folder still
// yields this failure rather than an open error, so the name is refused before any file is opened.
TEST(PictureLoader, RefusesUnknownExtensionsAsWritten) {
    graphics::PictureLoader loader;
    struct Case {
        const char* name;
        const char* failure;
    } cases[] = {
        {"carne.gif", "EInvalidGraphic: Unknown picture file extension (.gif)"},
        {"carne.GIF", "EInvalidGraphic: Unknown picture file extension (.GIF)"},
        {"carne.jpg   ", "EInvalidGraphic: Unknown picture file extension (.jpg   )"},
        {"/no/such/folder/carne.png", "EInvalidGraphic: Unknown picture file extension (.png)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { loader.load(c.name); }), c.failure) << c.name;
}

// A name with no extension, including one ending in a bare full stop, succeeds even for a path
// that does not exist. It gives an empty SystemPicture.
TEST(PictureLoader, NameWithoutExtensionGivesTheSystemPictureWithoutOpeningTheFile) {
    graphics::PictureLoader loader;
    for (const char* name :
         {"/no/such/file", "/no/such/file.", "C:\\fotos.novas\\carne", "relative"}) {
        std::unique_ptr<graphics::Graphic> picture;
        EXPECT_EQ(failureOf([&] { picture = loader.load(name); }), "") << name;
        ASSERT_NE(dynamic_cast<graphics::SystemPicture*>(picture.get()), nullptr) << name;
        EXPECT_TRUE(picture->isEmpty());
    }
}

// WorkingDirectory makes the temporary folder current. Relative names are reported as absolute
// paths, normalised, so "./fotos/../carne.bmp" becomes base + "/carne.bmp", followed by the system
// text for a missing file.
TEST(PictureLoader, MissingFileNamesTheAbsolutePathAndTheSystemMessage) {
    TempFolder folder;
    WorkingDirectory cwd(folder.path());
    graphics::PictureLoader loader;
    const std::string base = folder.path();
    struct Case {
        const char* name;
        std::string failure;
    } cases[] = {
        {"fotos/carne.jpg", "EFOpenError: Cannot open file \"" + base +
                                "/fotos/carne.jpg\". No such file or directory"},
        {"./fotos/../carne.bmp",
         "EFOpenError: Cannot open file \"" + base + "/carne.bmp\". No such file or directory"},
        {"/no/such/carne.ico",
         "EFOpenError: Cannot open file \"/no/such/carne.ico\". No such file or directory"},
        {"carne.emf",
         "EFOpenError: Cannot open file \"" + base + "/carne.emf\". No such file or directory"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { loader.load(c.name); }), c.failure) << c.name;
}

// A width of 8 shows that the JPEG under the working directory was actually decoded, not just
// found.
TEST(PictureLoader, RelativeNameIsReadFromTheWorkingDirectory) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "fotos");
    writeFile(folder / "fotos" / "carne.jpg", encodeJpeg(filled(8, 8, Qt::red)));
    WorkingDirectory cwd(folder.path());
    graphics::PictureLoader loader;
    std::unique_ptr<graphics::Graphic> picture;
    EXPECT_EQ(failureOf([&] { picture = loader.load("fotos/carne.jpg"); }), "");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 8);
}

// Gives a file a modification time long past, as a copy keeping times does.
void setModified(const std::filesystem::path& file, long nanoseconds) {
    // The first timespec sets the access time and the second the modification time. Both get the
    // same fixed second with the given nanoseconds.
    const struct timespec times[2] = {{1600000000, nanoseconds}, {1600000000, nanoseconds}};
    // ASSERT inside a void helper ends only this helper; the calling test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// dynamic_cast to a reference throws std::bad_cast when the picture is not a BitmapGraphic,
// instead of yielding null.
QRgb firstPixel(const graphics::Graphic& picture) {
    return dynamic_cast<const graphics::BitmapGraphic&>(picture).image().pixel(0, 0);
}

// The loader keeps nothing: what to reuse is for whoever shows the
// pictures (the photo frame's worker) to tell.
TEST(PictureLoader, EveryLoadOpensAndReadsTheFile) {
    TempFolder folder;
    const auto file = folder / "quadro.bmp";
    BmpLayout layout;
    layout.width = layout.height = 1;
    layout.bpp = 24;
    // A 24-bit bitmap stores blue, green, red. So 00 00 FF is red, and the fourth byte pads the
    // one-pixel row to 4 bytes.
    layout.bits = std::string("\x00\x00\xFF\x00", 4);  // red
    writeFile(file, buildBmp(layout));
    // The timestamp stays fixed across the ticks, yet all three loads read the file, so filesRead
    // must reach 3.
    setModified(file, 123456789);
    graphics::PictureLoader loader;
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_EQ(firstPixel(*loader.load(file.string())), qRgb(255, 0, 0)) << tick;
    EXPECT_EQ(loader.filesRead(), 3u);

    // While this descriptor holds the write lock, a fourth load fails with the EAGAIN text. That
    // shows the loader opens the file again instead of reusing earlier bytes.
    const int writer = holdWriteLock(file.string());
    ASSERT_GE(writer, 0);
    EXPECT_EQ(failureOf([&] { loader.load(file.string()); }),
              "EFOpenError: Cannot open file \"" + file.string() +
                  "\". Resource temporarily unavailable");
    ::close(writer);
}

TEST(PictureFile, RefusesWhatIsNotARegularFile) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "album.jpg");
    EXPECT_EQ(failureOf([&] { graphics::readPictureFile((folder / "album.jpg").string()); }),
              "EFOpenError: Cannot open file \"" + (folder / "album.jpg").string() +
                  "\". Is a directory");
    // /dev/zero is not a regular file, so it is refused with the EINVAL text rather than being
    // read endlessly.
    EXPECT_EQ(failureOf([&] { graphics::readPictureFile("/dev/zero"); }),
              "EFOpenError: Cannot open file \"/dev/zero\". Invalid argument");
    // "carne.jpg" exists in the working directory. A failure here shows the name is not silently
    // cut at the NUL, which would read "x" instead.
    const std::string withNul("carne.jpg\0.txt", 14);
    writeFile(folder / "carne.jpg", "x");
    WorkingDirectory cwd(folder.path());
    EXPECT_NE(failureOf([&] { graphics::readPictureFile(withNul); }), "");
}

TEST(PictureFile, FileLockedForWritingByAnotherHolderCannotBeOpened) {
    TempFolder folder;
    const auto name = (folder / "carne.jpg").string();
    writeFile(name, "bytes");
    const int writer = holdWriteLock(name);
    ASSERT_GE(writer, 0);
    // Once the descriptor is closed, the same name reads normally, so the refusal leaves nothing
    // behind.
    EXPECT_EQ(failureOf([&] { graphics::readPictureFile(name); }),
              "EFOpenError: Cannot open file \"" + name + "\". Resource temporarily unavailable");
    ::close(writer);
    EXPECT_EQ(graphics::readPictureFile(name), "bytes");
}

TEST(PictureFile, ReadsTheWholeContentEveryTime) {
    TempFolder folder;
    const auto name = (folder / "carne.bmp").string();
    std::string big(300000, '\0');
    // The byte pattern i * 7, wrapping at 256, makes any misplaced or repeated chunk show as a
    // mismatch.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    writeFile(name, big);
    EXPECT_EQ(graphics::readPictureFile(name), big);
    writeFile(name, "");
    // An empty file gives an empty string, not a failure.
    EXPECT_EQ(graphics::readPictureFile(name), "");
}

// What the loader asks after reading, to tell a file the shop's program was
// writing meanwhile (read again next time) from a broken one (reported).
TEST(PictureFile, TellsWhetherTheFileWasWrittenSinceItWasOpened) {
    TempFolder folder;
    const auto name = (folder / "foto.jpg").string();
    const struct timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
    // Here only the modification time moves, by one second, while the access time stays the same.
    const struct timespec later[2] = {{1600000000, 0}, {1600000001, 0}};
    struct Case {
        const char* change;
        std::function<void()> write;
        bool changed;
    } cases[] = {
        {"nothing", [] {}, false},
        {"read only", [&] { (void)graphics::readPictureFile(name); }, false},
        {"appended to", [&] { std::ofstream(name, std::ios::app) << "more"; }, true},
        {"cut short", [&] { std::filesystem::resize_file(name, 3); }, true},
        {"same size, new time", [&] { ::utimensat(AT_FDCWD, name.c_str(), later, 0); }, true},
        {"replaced by another file",
         [&] {
             writeFile(name + ".new", "other");
             std::filesystem::rename(name + ".new", name);
         },
         false},  // the open file is still the old one, unchanged
    };
    for (const Case& c : cases) {
        writeFile(name, "bytes");
        // Every case starts from the same size and an old, fixed modification time. This makes a
        // one-second change detectable whatever the clock resolution.
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), old, 0), 0);
        // The file is opened after the setup and before the change, so only c.write() can differ
        // from what was seen at opening.
        const graphics::PictureFile file(name);
        c.write();
        EXPECT_EQ(file.changedSinceOpened(), c.changed) << c.change;
    }
}

TEST(PictureFile, SystemMessageLosesTrailingFullStopsAndBlanks) {
    // Every message the loader builds ends in a letter.
    for (int error : {ENOENT, EACCES, EISDIR, EAGAIN, EFBIG, EINVAL, ELOOP, ENAMETOOLONG}) {
        // Each errno value is turned into a message for the same path.
        const auto message = graphics::cannotOpenMessage("/x.jpg", error);
        ASSERT_FALSE(message.empty());
        // The cast to unsigned char keeps isalpha defined for bytes above 127.
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(message.back()))) << message;
        // rfind at position 0 tests that the message starts with the fixed prefix, quoting the
        // path and ending with a full stop and a blank.
        EXPECT_EQ(message.rfind("Cannot open file \"/x.jpg\". ", 0), 0u) << message;
    }
}

}  // namespace
