// vorn-ditto: the two jobs the updater needs of a copying tool.
//
//   vorn-ditto -x -k ARCHIVE DEST   unpack a zip archive into DEST (created when missing)
//   vorn-ditto SRC DST              copy a file or folder tree to DST, which must not exist,
//                                   keeping modes, times and links as links
//
// Unpacking refuses the whole archive when an entry has an absolute name, a
// ".." component, a link leading outside DEST, or is anything but a file,
// folder or link; it never writes through a link on disk. "__MACOSX/" entries
// (resource-fork side files) are skipped. Errors: one line on standard error
// and exit status 1.

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "links.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "vorn-ditto: %s\n", message.c_str());
  std::exit(1);
}

bool has_dotdot(const fs::path& p) {
  for (const auto& part : p) {
    if (part == "..") return true;
  }
  return false;
}

// Whether `p` names the destination folder itself ("." or "./"): such an entry
// would set the mode and time of the folder the caller made private.
bool names_the_destination(const fs::path& p) {
  for (const auto& part : p) {
    if (part != "." && !part.empty()) return false;
  }
  return true;
}

bool link_stays_inside(const fs::path& link, const std::string& target) {
  if (target.empty() || target.front() == '/') return false;
  fs::path resolved = (link.parent_path() / target).lexically_normal();
  return resolved.empty() || *resolved.begin() != "..";
}

struct ReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

void unpack(const std::string& archive_path, const std::string& dest) {
  std::error_code ec;
  fs::create_directories(dest, ec);
  if (ec) die(dest + ": " + ec.message());
  std::unique_ptr<archive, ReadFree> in(archive_read_new());
  archive_read_support_format_zip(in.get());
  if (archive_read_open_filename(in.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK) {
    die(archive_path + ": " + archive_error_string(in.get()));
  }
  // Entry names are taken relative to DEST.
  if (::chdir(dest.c_str()) != 0) die(dest + ": " + std::strerror(errno));
  std::unique_ptr<archive, WriteFree> out(archive_write_disk_new());
  archive_write_disk_set_options(
      out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                     ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) die(archive_path + ": " + archive_error_string(in.get()));
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw ? raw : "";
    if (name.empty()) die("an entry has no name");
    const fs::path p(name);
    if (p.is_absolute()) die(name + ": absolute path in archive");
    if (has_dotdot(p)) die(name + ": path leads outside the destination");
    if (names_the_destination(p)) die(name + ": names the destination itself");
    if (name == "__MACOSX" || name.starts_with("__MACOSX/")) continue;
    if (archive_entry_hardlink(entry) != nullptr) die(name + ": hard links are not unpacked");
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_stays_inside(p, target))
        die(name + ": link leads outside the destination");
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      die(name + ": not a file, folder or link");
    }
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
      die(name + ": " + archive_error_string(out.get()));
    }
    const void* buf;
    size_t size;
    la_int64_t offset;
    while ((r = archive_read_data_block(in.get(), &buf, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(out.get(), buf, size, offset) != ARCHIVE_OK) {
        die(name + ": " + archive_error_string(out.get()));
      }
    }
    if (r != ARCHIVE_EOF) die(name + ": " + archive_error_string(in.get()));
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
      die(name + ": " + archive_error_string(out.get()));
    }
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) die(archive_error_string(out.get()));
  // Each link was checked as text when it was written; now that every entry is
  // on disk, check where the links really lead.
  const fs::path escaping = vorn::tools::first_escaping_link(".");
  if (!escaping.empty())
    die(escaping.lexically_normal().string() + ": link leads outside the destination");
}

void copy_tree(const fs::path& src, const fs::path& dst) {
  std::error_code ec;
  const auto st = fs::symlink_status(src, ec);
  if (ec) die(src.string() + ": " + ec.message());
  if (fs::is_symlink(st)) {
    fs::copy_symlink(src, dst, ec);
  } else if (fs::is_regular_file(st)) {
    fs::copy_file(src, dst, fs::copy_options::none, ec);
  } else if (fs::is_directory(st)) {
    fs::create_directory(dst, ec);
    if (ec) die(dst.string() + ": " + ec.message());
    for (fs::directory_iterator it(src, ec), end; !ec && it != end; it.increment(ec)) {
      copy_tree(it->path(), dst / it->path().filename());
    }
  } else {
    die(src.string() + ": not a file, folder or link");
  }
  if (ec) die(dst.string() + ": " + ec.message());
  if (!fs::is_symlink(st)) {
    fs::permissions(dst, st.permissions(), ec);
    if (!ec) fs::last_write_time(dst, fs::last_write_time(src, ec), ec);
    if (ec) die(dst.string() + ": " + ec.message());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "-x" && std::string_view(argv[2]) == "-k") {
    unpack(argv[3], argv[4]);
    return 0;
  }
  if (argc == 3) {
    std::error_code ec;
    if (fs::symlink_status(argv[2], ec).type() != fs::file_type::not_found) {
      die(std::string(argv[2]) + ": already exists");
    }
    copy_tree(argv[1], argv[2]);
    return 0;
  }
  std::fputs("usage: vorn-ditto -x -k ARCHIVE DEST\n       vorn-ditto SRC DST\n", stderr);
  return 2;
}
