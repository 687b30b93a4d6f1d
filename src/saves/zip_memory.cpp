#include "yvex_app/saves/zip_memory.hpp"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

namespace yvex {
namespace {

std::string zip_error_text(zip_error_t& error) {
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// The bytes of a finished in-memory archive.
Result<std::vector<std::uint8_t>, std::string> take_source_bytes(zip_source_t* source) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_open(source) < 0) return err(std::string(zip_error_strerror(zip_source_error(source))));
  std::vector<std::uint8_t> out;
  if (zip_source_stat(source, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) out.reserve(st.size);
  std::array<std::uint8_t, 64 * 1024> chunk;
  for (;;) {
    const zip_int64_t n = zip_source_read(source, chunk.data(), chunk.size());
    if (n < 0) {
      std::string text = zip_error_strerror(zip_source_error(source));
      zip_source_close(source);
      return err(std::move(text));
    }
    if (n == 0) break;
    out.insert(out.end(), chunk.begin(), chunk.begin() + n);
  }
  zip_source_close(source);
  return out;
}

struct OpenedZip {
  zip_source_t* source = nullptr;
  zip_t* archive = nullptr;
};

// An archive over a memory buffer (none and empty: a new archive). The archive owns the source
// until the caller keeps it for itself.
Result<OpenedZip, std::string> open_zip_buffer(std::span<const std::uint8_t> bytes, int flags) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.empty() ? nullptr : bytes.data(), bytes.size(), 0, &error);
  if (!source) return err(zip_error_text(error));
  zip_t* archive = zip_open_from_source(source, flags, &error);
  if (!archive) {
    zip_source_free(source);
    return err(zip_error_text(error));
  }
  zip_error_fini(&error);
  return OpenedZip{source, archive};
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint64_t le64(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint64_t>(le32(b, at)) | static_cast<std::uint64_t>(le32(b, at + 4)) << 32;
}

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::uint32_t kUnixFileType = 0170000;
constexpr std::uint32_t kUnixLink = 0120000;
constexpr std::string_view kLocalHeaderDisagrees = "local header does not match the central directory";
constexpr std::string_view kMoreThanRecorded = "more data than recorded";

}  // namespace

Result<std::vector<std::uint8_t>, std::string> write_zip_in_memory(std::span<const ZipWriteEntry> entries,
                                                                  const ZipWriteOptions& options) {
  YVEX_TRY(const OpenedZip opened, open_zip_buffer({}, ZIP_TRUNCATE));
  zip_source_t* buffer = opened.source;
  zip_t* archive = opened.archive;
  // The buffer outlives the archive: closing the archive writes into it, and it is read after.
  zip_source_keep(buffer);
  auto fail = [&]() -> Result<std::vector<std::uint8_t>, std::string> {
    std::string text = zip_strerror(archive);
    zip_discard(archive);
    zip_source_free(buffer);
    return err(std::move(text));
  };
  for (const ZipWriteEntry& e : entries) {
    // The entry's bytes are read when the archive is closed, while the caller still holds them.
    zip_source_t* data = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
    if (!data) return fail();
    const std::string name(e.name);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(data);
      return fail();
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, options.level) < 0 ||
        zip_file_set_dostime(archive, i, options.dos_time, options.dos_date, 0) < 0 ||
        zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, options.unix_mode << 16) < 0) {
      return fail();
    }
  }
  if (zip_close(archive) < 0) return fail();
  auto bytes = take_source_bytes(buffer);
  zip_source_free(buffer);
  return bytes;
}

std::optional<std::uint64_t> zip64_claimed_entries(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kEndSize + kLocatorSize) return std::nullopt;
  std::optional<std::uint64_t> claimed;
  // The end record stands in the last 64 KiB + 22 bytes (its comment is at most 65535 bytes).
  const std::size_t lowest = bytes.size() > kEndSize + 0xffff ? bytes.size() - kEndSize - 0xffff : 0;
  for (std::size_t at = bytes.size() - kEndSize + 1; at-- > std::max(lowest, kLocatorSize);) {
    if (le32(bytes, at) != kEndSignature) continue;
    const std::size_t locator = at - kLocatorSize;
    if (le32(bytes, locator) != kZip64LocatorSignature) continue;
    const std::uint64_t record = le64(bytes, locator + 8);
    if (bytes.size() < kZip64EndSize || record > bytes.size() - kZip64EndSize) continue;
    if (le32(bytes, record) != kZip64EndSignature) continue;
    const std::uint64_t count = std::max(le64(bytes, record + 24), le64(bytes, record + 32));
    claimed = std::max(claimed.value_or(0), count);
  }
  return claimed;
}

// ZipMemoryReader::Parts holds the records, so their type cannot be file-local: a type with
// linkage whose member's type has none is a fault where several sources are compiled as one.
namespace zip_memory_detail {

// An entry's central record, as far as reading its stream in place needs it.
struct CentralRecord {
  std::span<const std::uint8_t> name;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t stored_size = 0;
  std::uint32_t size = 0;
  std::uint32_t local_header = 0;
};

}  // namespace zip_memory_detail

namespace {

using zip_memory_detail::CentralRecord;

// The central directory of the end record nearest the end of the bytes, when it holds
// `expected` well-formed records; none otherwise (ZIP64 archives included), and then every entry
// is read through libzip. The records are only trusted where they agree with libzip's.
std::vector<CentralRecord> read_central_records(std::span<const std::uint8_t> bytes, std::uint64_t expected) {
  if (bytes.size() < kEndSize) return {};
  const std::size_t lowest = bytes.size() > kEndSize + 0xffff ? bytes.size() - kEndSize - 0xffff : 0;
  std::optional<std::size_t> found;
  for (std::size_t at = bytes.size() - kEndSize + 1; at-- > lowest;) {
    if (le32(bytes, at) == kEndSignature) {
      found = at;
      break;
    }
  }
  if (!found) return {};
  const std::size_t end = *found;
  const std::uint16_t count = le16(bytes, end + 10);
  const std::uint32_t directory_size = le32(bytes, end + 12);
  const std::uint32_t directory = le32(bytes, end + 16);
  if (count != expected || count == 0xffff || directory == 0xffffffffu || directory_size > end || directory > end - directory_size) return {};
  std::vector<CentralRecord> records;
  records.reserve(count);
  std::size_t at = directory;
  const std::size_t stop = std::size_t{directory} + directory_size;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (at > stop || stop - at < kCentralSize || le32(bytes, at) != kCentralSignature) return {};
    const std::size_t name_size = le16(bytes, at + 28);
    const std::size_t record_size = kCentralSize + name_size + le16(bytes, at + 30) + le16(bytes, at + 32);
    if (stop - at < record_size) return {};
    records.push_back({bytes.subspan(at + kCentralSize, name_size), le16(bytes, at + 10), le32(bytes, at + 16),
                       le32(bytes, at + 20), le32(bytes, at + 24), le32(bytes, at + 42)});
    at += record_size;
  }
  return records;
}

// The stream of an entry in place, when its central record says what libzip's stat says and its
// local header leads to a stream within the bytes. Any doubt leaves the entry to libzip.
std::optional<ZipEntryStream> entry_stream(std::span<const std::uint8_t> bytes, const CentralRecord& r, const zip_stat_t& st) {
  constexpr zip_uint64_t kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
  if ((st.valid & kNeeded) != kNeeded) return std::nullopt;
  if (r.stored_size == 0xffffffffu || r.size == 0xffffffffu || r.local_header == 0xffffffffu) return std::nullopt;
  if (r.method != st.comp_method || r.crc != st.crc || r.stored_size != st.comp_size || r.size != st.size) return std::nullopt;
  const std::string_view name(st.name);
  if (name.size() != r.name.size() || !std::equal(name.begin(), name.end(), r.name.begin())) return std::nullopt;
  if (r.method == ZIP_CM_STORE && r.stored_size != r.size) return std::nullopt;
  const std::size_t local = r.local_header;
  if (local > bytes.size() || bytes.size() - local < kLocalSize || le32(bytes, local) != kLocalSignature) return std::nullopt;
  const std::size_t data = local + kLocalSize + le16(bytes, local + 26) + le16(bytes, local + 28);
  if (data > bytes.size() || bytes.size() - data < r.stored_size) return std::nullopt;
  return ZipEntryStream{bytes.subspan(data, r.stored_size), r.method == ZIP_CM_DEFLATE, r.crc};
}

// Whether the entry's local header, where it can be read, names the same entry as its central
// record: name, method and (unless a data descriptor follows the data) CRC. One that cannot be
// read is left to libzip, which names that fault when the entry is opened.
bool local_header_agrees(std::span<const std::uint8_t> bytes, const CentralRecord& r) {
  const std::size_t local = r.local_header;
  if (r.local_header == 0xffffffffu || local > bytes.size() || bytes.size() - local < kLocalSize ||
      le32(bytes, local) != kLocalSignature) {
    return true;
  }
  constexpr std::uint16_t kDataDescriptor = 1u << 3;
  const std::uint16_t flags = le16(bytes, local + 6);
  const std::size_t name_size = le16(bytes, local + 26);
  if (bytes.size() - local - kLocalSize < name_size) return false;
  const auto name = bytes.subspan(local + kLocalSize, name_size);
  return std::equal(name.begin(), name.end(), r.name.begin(), r.name.end()) && le16(bytes, local + 8) == r.method &&
         ((flags & kDataDescriptor) || le32(bytes, local + 14) == r.crc);
}

// One raw-Deflate state per thread, reset for each entry rather than made anew.
struct Inflater {
  z_stream z{};
  bool ready = false;
  ~Inflater() {
    if (ready) inflateEnd(&z);
  }
  z_stream* get() {
    if (!ready) ready = inflateInit2(&z, -MAX_WBITS) == Z_OK;
    else if (inflateReset(&z) != Z_OK) return nullptr;
    return ready ? &z : nullptr;
  }
};

// The whole entry at its recorded size in one call, CRC checked; none when anything is not
// as recorded (the caller then reads through libzip, which names the fault).
std::optional<std::vector<std::uint8_t>> read_stream_whole(const ZipEntryStream& s, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  if (!s.deflated) {
    std::copy(s.stored.begin(), s.stored.end(), bytes.begin());
  } else {
    thread_local Inflater inflater;
    z_stream* z = inflater.get();
    if (!z) return std::nullopt;
    std::uint8_t none = 0;
    z->next_in = const_cast<Bytef*>(s.stored.data());
    z->avail_in = static_cast<uInt>(s.stored.size());
    z->next_out = size ? bytes.data() : &none;
    z->avail_out = static_cast<uInt>(size);
    // Z_FINISH in one call: zlib then keeps no window copy of what it wrote.
    if (inflate(z, Z_FINISH) != Z_STREAM_END || z->total_out != size) return std::nullopt;
  }
  if (crc32_z(0, bytes.data(), bytes.size()) != s.crc) return std::nullopt;
  return bytes;
}

}  // namespace

struct ZipMemoryReader::Parts {
  zip_t* archive = nullptr;
  std::span<const std::uint8_t> bytes;
  std::vector<CentralRecord> records;  // empty: every entry through libzip
  ~Parts() {
    if (archive) zip_discard(archive);
  }
};

ZipMemoryReader::ZipMemoryReader(ZipMemoryReader&&) noexcept = default;
ZipMemoryReader& ZipMemoryReader::operator=(ZipMemoryReader&&) noexcept = default;
ZipMemoryReader::~ZipMemoryReader() = default;

Result<ZipMemoryReader, std::string> ZipMemoryReader::open(std::span<const std::uint8_t> bytes) {
  // libzip takes no bytes at all for an archive without entries; a file of none is no archive.
  if (bytes.empty()) {
    zip_error_t error;
    zip_error_init_with_code(&error, ZIP_ER_NOZIP);
    return err(zip_error_text(error));
  }
  YVEX_TRY(const OpenedZip opened, open_zip_buffer(bytes, ZIP_RDONLY));
  ZipMemoryReader reader;
  reader.parts_ = std::make_unique<Parts>();
  reader.parts_->archive = opened.archive;
  reader.parts_->bytes = bytes;
  reader.parts_->records = read_central_records(bytes, reader.entry_count());
  return reader;
}

std::uint64_t ZipMemoryReader::entry_count() const {
  const zip_int64_t n = zip_get_num_entries(parts_->archive, 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

Result<ZipEntry, std::string> ZipMemoryReader::open_entry(std::uint64_t index) {
  zip_t* archive = parts_->archive;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) < 0) return err(std::string(zip_strerror(archive)));
  // libzip would also decode bzip2, xz and zstd; an archive of ours only ever holds these two.
  if ((st.valid & ZIP_STAT_COMP_METHOD) &&
      st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) {
    return err(fmt::format("compression method {} not supported", st.comp_method));
  }
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
    return err(std::string("encrypted"));
  }
  std::optional<ZipEntryStream> stream;
  if (index < parts_->records.size()) {
    const CentralRecord& record = parts_->records[index];
    if (!local_header_agrees(parts_->bytes, record)) return err(std::string(kLocalHeaderDisagrees));
    stream = entry_stream(parts_->bytes, record, st);
  }
  // An entry read in place is opened by libzip only if its stream turns out not as recorded.
  zip_file_t* file = nullptr;
  if (!stream) {
    file = zip_fopen_index(archive, index, 0);
    if (!file) return err(std::string(zip_strerror(archive)));
  }
  ZipEntryInfo info;
  if (st.valid & ZIP_STAT_NAME) info.name = st.name;
  if (st.valid & ZIP_STAT_SIZE) info.size = st.size;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
    info.is_link = ((attributes >> 16) & kUnixFileType) == kUnixLink;
  }
  return ZipEntry(archive, index, file, stream, std::move(info));
}

ZipEntry::ZipEntry(ZipEntry&& other) noexcept
    : archive_(other.archive_), index_(other.index_), file_(std::exchange(other.file_, nullptr)),
      stream_(std::exchange(other.stream_, std::nullopt)), info_(std::move(other.info_)) {}

ZipEntry& ZipEntry::operator=(ZipEntry&& other) noexcept {
  if (this != &other) {
    if (file_) zip_fclose(file_);
    archive_ = other.archive_;
    index_ = other.index_;
    file_ = std::exchange(other.file_, nullptr);
    stream_ = std::exchange(other.stream_, std::nullopt);
    info_ = std::move(other.info_);
  }
  return *this;
}

ZipEntry::~ZipEntry() {
  if (file_) zip_fclose(file_);
}

Result<std::vector<std::uint8_t>, std::string> ZipEntry::read(std::size_t limit) {
  if (stream_ && info_.size <= limit) {
    auto whole = read_stream_whole(*stream_, static_cast<std::size_t>(info_.size));
    stream_.reset();
    if (whole) return std::move(*whole);
  }
  stream_.reset();
  return read_through_libzip(limit);
}

Result<std::vector<std::uint8_t>, std::string> ZipEntry::read_through_libzip(std::size_t limit) {
  if (!file_) {
    file_ = zip_fopen_index(archive_, index_, 0);
    if (!file_) return err(std::string(zip_strerror(archive_)));
  }
  // Read straight into the buffer, sized by the recorded size (never above the limit).
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(info_.size, limit)));
  std::size_t got = 0;
  for (;;) {
    if (got < bytes.size()) {
      const zip_int64_t n = zip_fread(file_, bytes.data() + got, bytes.size() - got);
      if (n < 0) return err(std::string(zip_file_strerror(file_)));
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (got >= limit) break;
    // Full at the recorded size: a small read tells the end (where the CRC is checked) from more
    // data than the headers claim, which is a fault of the entry.
    std::array<std::uint8_t, 1> probe;
    const zip_int64_t n = zip_fread(file_, probe.data(), probe.size());
    if (n < 0) return err(std::string(zip_file_strerror(file_)));
    if (n == 0) break;
    return err(std::string(kMoreThanRecorded));
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace yvex
