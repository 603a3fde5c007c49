// Drive C on the host: maps DOS-style names onto paths below one root directory or the current
// directory, and gives the current directory, directory creation and the search along a variable's
// ";"-separated directory list in the same terms.
#include "platform/host/drive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace vesto {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool hasDriveLetter(std::string_view name) {
  return name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':';
}

std::string withForwardSlashes(std::string_view name) {
  std::string converted(name);
  for (char& c : converted) {
    if (c == '\\') c = '/';
  }
  return converted;
}

// Resolves the components of a path below drive C's root the way DOS does: "." is nothing, ".."
// goes up one level but stops at the root, repeated separators count once.
std::filesystem::path belowRoot(const std::filesystem::path& root, std::string_view rest) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    const std::string_view component = rest.substr(start, end - start);
    if (component == "..") {
      if (!components.empty()) components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = end + 1;
  }
  std::filesystem::path mapped = root;
  for (std::string_view component : components) mapped /= std::filesystem::path(component);
  return mapped;
}

// The process's current directory; empty with errno when it cannot be read (e.g. removed).
std::filesystem::path currentHostDirectory() {
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  if (error) {
    errno = error.value();
    return {};
  }
  return cwd;
}

// Canonical form when the path exists, so that symbolic links and ".." compare equal; the lexical
// form otherwise.
std::filesystem::path comparablePath(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  if (error) return path.lexically_normal();
  return canonical;
}

// Whether the search ends at `path`: something stands under the name, whatever it is (a
// directory, a link to nothing, a FIFO), or what stands there cannot be told. Only a name that
// is plainly not there lets the search go on; the open that follows says why what it found
// cannot be read as the file.
bool standsThere(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}

}  // namespace

DriveC::DriveC(std::filesystem::path root, std::function<const char*(const char*)> lookup_variable)
    : root_(std::move(root)), lookup_variable_(std::move(lookup_variable)) {
  if (!lookup_variable_) {
    lookup_variable_ = [](const char* variable) -> const char* { return std::getenv(variable); };
  }
}

std::filesystem::path DriveC::hostPath(std::string_view name) const {
  if (hasDriveLetter(name)) {
    if (name[0] != 'c' && name[0] != 'C') return {};  // no other drive exists on the host
    const std::string_view rest = name.substr(2);
    if (!rest.empty() && isSeparator(rest.front())) return belowRoot(root_, rest);
    // "c:" alone is the current directory itself.
    if (rest.empty()) return std::filesystem::path(".");
    return std::filesystem::path(withForwardSlashes(rest));
  }
  if (!name.empty() && name.front() == '/') return std::filesystem::path(name);
  return std::filesystem::path(withForwardSlashes(name));
}

int DriveC::changeDirectory(std::string_view name) const {
  const std::filesystem::path path = hostPath(name);
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  return ::chdir(path.c_str()) == 0 ? 0 : -1;
}

int DriveC::makeDirectory(std::string_view name) const {
  const std::filesystem::path path = hostPath(name);
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  return ::mkdir(path.c_str(), 0700) == 0 ? 0 : -1;
}

std::string DriveC::currentDirectory() const {
  const std::filesystem::path cwd = currentHostDirectory();
  if (cwd.empty()) return {};
  const std::filesystem::path comparable_cwd = comparablePath(cwd);
  const std::filesystem::path comparable_root = comparablePath(root_);

  // Compare whole components: a sibling "/x/c2" is not below a root "/x/c".
  auto cwd_component = comparable_cwd.begin();
  for (const std::filesystem::path& root_component : comparable_root) {
    if (root_component.empty()) continue;  // trailing separator of the root
    if (cwd_component == comparable_cwd.end() || *cwd_component != root_component) {
      return cwd.string();
    }
    ++cwd_component;
  }
  std::string dos_directory = "C:\\";
  bool first = true;
  for (; cwd_component != comparable_cwd.end(); ++cwd_component) {
    if (cwd_component->empty()) continue;
    if (!first) dos_directory += '\\';
    dos_directory += cwd_component->string();
    first = false;
  }
  return dos_directory;
}

std::string DriveC::searchPath(std::string_view name, const char* variable) const {
  const std::filesystem::path cwd = currentHostDirectory();
  if (!name.empty() && !cwd.empty()) {
    const std::filesystem::path file_name(withForwardSlashes(name));
    const std::filesystem::path here = cwd / file_name;
    if (standsThere(here)) return here.lexically_normal().string();

    const char* entries = variable != nullptr ? lookup_variable_(variable) : nullptr;
    const std::string_view list = entries != nullptr ? std::string_view(entries) : std::string_view();
    std::size_t start = 0;
    while (start < list.size()) {
      std::size_t end = list.find(';', start);
      if (end == std::string_view::npos) end = list.size();
      const std::string_view entry = list.substr(start, end - start);
      start = end + 1;
      if (entry.empty()) continue;
      const std::filesystem::path directory = hostPath(entry);
      if (directory.empty()) continue;  // another drive
      const std::filesystem::path candidate = cwd / directory / file_name;
      if (standsThere(candidate)) return candidate.lexically_normal().string();
    }
  }
  errno = ENOENT;
  return {};
}

}  // namespace vesto
