// The Windows executable read as a file: its headers, what it imports, and
// the resources it carries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "resources/icon_sizes.h"

namespace {

// A file that cannot be opened reads as an empty vector, not as an error. For the executable, the
// constructor below then throws because of the size.
std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Just enough of the PE format to reach the imports and the resources.
class PortableExecutable {
 public:
  // Checks both signatures, then records where the optional header starts and where each section
  // lies; the other methods depend on these. Reads go through at(), so a header cut short throws
  // std::out_of_range.
  explicit PortableExecutable(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    if (bytes_.size() < 0x40 || u16(0) != 0x5A4D) throw std::runtime_error("no MZ header");
    pe_ = u32(0x3C);
    if (u32(pe_) != 0x00004550) throw std::runtime_error("no PE signature");
    // The 4-byte signature and the 20-byte file header come first, hence 24.
    optional_ = pe_ + 24;
    // The optional header's length is stored in the file header, so the section table is found
    // from that and not from a fixed size.
    const std::uint32_t sectionTable = optional_ + u16(pe_ + 20);
    for (unsigned i = 0; i < u16(pe_ + 6); ++i) {
      const std::uint32_t at = sectionTable + 40 * i;
      // A section header holds its size at 8 and its address at 12, but Section takes the address
      // first, so the reads are swapped here.
      sections_.push_back({u32(at + 12), u32(at + 8), u32(at + 20)});
    }
  }

  std::uint16_t machine() const { return u16(pe_ + 4); }
  std::uint16_t optionalMagic() const { return u16(optional_); }
  std::uint16_t subsystem() const { return u16(optional_ + 68); }

  // Walks the 20-byte import descriptors, each with the address of its DLL's name at 12. A
  // descriptor whose name address is zero ends the list.
  std::set<std::string> importedDlls() const {
    std::set<std::string> names;
    for (std::uint32_t at = offset(directoryRva(1)); u32(at + 12) != 0; at += 20)
      names.insert(lower(cString(offset(u32(at + 12)))));
    return names;
  }

  struct Resource {
    std::string type;  // a number, or a name
    std::string name;
    std::vector<std::uint8_t> data;
  };

  // Resources form a tree three levels deep: type, name, language. The high bit of an entry's
  // offset marks a subdirectory and is masked off before use. Two entries that differ only in
  // language come out as two Resources with the same type and name.
  std::vector<Resource> resources() const {
    std::vector<Resource> found;
    const std::uint32_t root = offset(directoryRva(2));
    for (const auto& [type, typeDirectory] : entries(root, root))
      for (const auto& [name, languageDirectory] : entries(root, root + (typeDirectory & 0x7FFFFFFF)))
        for (const auto& [language, dataEntry] : entries(root, root + (languageDirectory & 0x7FFFFFFF))) {
          const std::uint32_t at = root + dataEntry;
          // Directory offsets count from the resource root, but the data entry holds an address in
          // the loaded image, so this one has to go through offset().
          const std::uint32_t data = offset(u32(at));
          found.push_back({type, name, {bytes_.begin() + data, bytes_.begin() + data + u32(at + 4)}});
        }
    return found;
  }

 private:
  struct Section {
    std::uint32_t rva, size, fileOffset;
  };

  // Values are little-endian: bytes 4D 5A read as 0x5A4D. The shift binds tighter than the bitwise
  // or, so only the second byte is shifted.
  std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(bytes_.at(at) | bytes_.at(at + 1) << 8); }
  std::uint32_t u32(std::size_t at) const { return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16; }
  // The directories start 96 bytes into a 32-bit optional header, 8 bytes each: imports (1) at
  // 104, resources (2) at 112. A 64-bit header has them elsewhere, so this works for PE32 only.
  std::uint32_t directoryRva(int index) const { return u32(optional_ + 96 + 8 * index); }

  // Turns an address in the loaded image into a position in the file. With a section at 0x1000,
  // 0x200 long and stored at 0x400, address 0x1010 becomes 0x410, while 0x1200 is already outside
  // it.
  std::uint32_t offset(std::uint32_t rva) const {
    for (const Section& section : sections_)
      if (rva >= section.rva && rva < section.rva + section.size) return rva - section.rva + section.fileOffset;
    throw std::runtime_error("address outside every section");
  }

  std::string cString(std::uint32_t at) const {
    std::string text;
    while (bytes_.at(at)) text += static_cast<char>(bytes_[at++]);
    return text;
  }

  static std::string lower(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  }

  // The entries of one resource directory: each one's id or name, and its offset.
  std::vector<std::pair<std::string, std::uint32_t>> entries(std::uint32_t root, std::uint32_t directory) const {
    std::vector<std::pair<std::string, std::uint32_t>> list;
    // Named entries and numbered entries are counted separately but stored in one run, 8 bytes
    // each, after the 16-byte directory header.
    const unsigned count = u16(directory + 12) + u16(directory + 14);
    for (unsigned i = 0; i < count; ++i) {
      const std::uint32_t at = directory + 16 + 8 * i;
      const std::uint32_t id = u32(at);
      std::string name;
      if (id & 0x80000000) {
        // A name is a 16-bit length followed by that many UTF-16 units, with no terminator. Each
        // unit is cut to one char, which keeps ASCII names intact.
        const std::uint32_t string = root + (id & 0x7FFFFFFF);
        for (unsigned k = 0; k < u16(string); ++k) name += static_cast<char>(u16(string + 2 + 2 * k));
      } else {
        // Numbers become decimal text, so find() can compare ids and names alike.
        name = std::to_string(id);
      }
      list.emplace_back(name, u32(at + 4));
    }
    return list;
  }

  std::vector<std::uint8_t> bytes_;
  std::uint32_t pe_ = 0;
  std::uint32_t optional_ = 0;
  std::vector<Section> sections_;
};

class WindowsExecutable : public ::testing::Test {
 protected:
  // Skipping here also skips the test body, so the tests may use exe without checking that it
  // holds a value.
  void SetUp() override {
    const std::string path = NEWTON_FRACTAL_WINDOWS_EXECUTABLE;
    if (path.empty() || access(path.c_str(), R_OK) != 0)
      GTEST_SKIP() << "no Windows executable at '" << path
                   << "': scripts/test builds one where it can install g++-mingw-w64-i686";
    exe.emplace(readFile(path));
    for (auto& resource : exe->resources()) resources.push_back(std::move(resource));
  }

  // Returns the first match whatever its language. The pointer leads into resources and stays
  // valid only while that vector is unchanged.
  const PortableExecutable::Resource* find(const std::string& type, const std::string& name) const {
    for (const auto& resource : resources)
      if (resource.type == type && resource.name == name) return &resource;
    return nullptr;
  }

  std::optional<PortableExecutable> exe;
  std::vector<PortableExecutable::Resource> resources;
};

// Windows' predefined resource types, written as the decimal text that entries() makes of a
// numeric id.
constexpr const char* kIcon = "3";
constexpr const char* kRawData = "10";
constexpr const char* kGroupIcon = "14";
constexpr const char* kVersion = "16";
constexpr const char* kManifest = "24";

TEST_F(WindowsExecutable, IsA32BitGuiProgramThatNeedsOnlyWindowsOwnDlls) {
  EXPECT_EQ(exe->machine(), 0x014C) << "i386";
  EXPECT_EQ(exe->optionalMagic(), 0x010B) << "PE32";
  EXPECT_EQ(exe->subsystem(), 2) << "the Windows GUI subsystem";
  // Lower case, as importedDlls() returns the names. A compiler runtime linked as a DLL, such as
  // libstdc++-6.dll, would fail the test.
  const std::set<std::string> system = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "advapi32.dll"};
  for (const std::string& dll : exe->importedDlls()) EXPECT_TRUE(system.count(dll)) << "imports " << dll;
}

TEST_F(WindowsExecutable, CarriesTheFormDescription) {
  const auto* form = find(kRawData, "TFORM1");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->data, readFile(NEWTON_FRACTAL_RESOURCES "/Unit1.form"));
}

TEST_F(WindowsExecutable, CarriesTheIconInSixSizes) {
  const auto* group = find(kGroupIcon, "MAINICON");
  ASSERT_NE(group, nullptr);
  const auto& header = group->data;
  ASSERT_GE(header.size(), 6u);
  const unsigned count = header[4] | header[5] << 8;
  ASSERT_EQ(count, ::resources::kIconSizes.size());
  std::set<int> sizes;
  for (unsigned i = 0; i < count; ++i) {
    // After a 6-byte header, each entry takes 14 bytes here against 16 in an .ico file, because it
    // ends in a 2-byte resource id where the file has a 4-byte offset.
    const std::uint8_t* entry = &header.at(6 + 14 * i);
    // The width is a single byte, so 256 is stored as 0.
    const int size = entry[0] ? entry[0] : 256;
    sizes.insert(size);
    EXPECT_EQ(entry[6] | entry[7] << 8, 32) << size << " pixels: 32 bits a pixel";
    const auto* image = find(kIcon, std::to_string(entry[12] | entry[13] << 8));
    ASSERT_NE(image, nullptr) << size;
    const bool png = image->data.size() > 8 && image->data[1] == 'P' && image->data[2] == 'N' && image->data[3] == 'G';
    EXPECT_EQ(png, size == ::resources::kIconSizes.front())
        << size << " pixels: only the largest image is PNG-compressed";
    if (!png) {
      // Byte 14 of a bitmap's info header is the low byte of its bits per pixel.
      EXPECT_EQ(image->data.at(14), 32) << size << " pixels: a 32-bit bitmap, no palette";
    }
  }
  // The set drops repeats, so a size carried twice in place of another passes the count above but
  // fails here.
  EXPECT_EQ(sizes, std::set<int>(::resources::kIconSizes.begin(), ::resources::kIconSizes.end()));
}

TEST_F(WindowsExecutable, CarriesTheManifestAndNoVersionInformation) {
  const auto* manifest = find(kManifest, "1");
  ASSERT_NE(manifest, nullptr);
  const std::vector<std::uint8_t> stored = readFile(NEWTON_FRACTAL_RESOURCES "/newton-fractal.manifest");
  EXPECT_EQ(manifest->data, stored);
  for (const auto& resource : resources) EXPECT_NE(resource.type, kVersion) << "a version resource";
}

// What the manifest must say, each as it stands in the file.
TEST(WindowsManifest, DeclaresCommonControlsSixAndRunsAsInvoker) {
  const std::vector<std::uint8_t> bytes = readFile(NEWTON_FRACTAL_RESOURCES "/newton-fractal.manifest");
  const std::string xml(bytes.begin(), bytes.end());
  for (
      const char* fragment : {
          R"(<assemblyIdentity version="1.0.0.0" processorArchitecture="*" name="NewtonFractal.NewtonFractal" type="win32"/>)",
          R"(<assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
          R"(processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>)",
          R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
      })
    EXPECT_NE(xml.find(fragment), std::string::npos) << fragment;
}

}  // namespace
