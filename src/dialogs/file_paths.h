#pragma once
// The path functions of the file dialogs: plain string work, no file system access.
#include <string>
#include <vector>

namespace zephyra {

// ---- paths ------------------------------------------------------------------------------------

// The folder above a path, ending with the separator; the root stays the root.
// "/a/b/" and "/a/b" give "/a/", "/a" gives "/", "/" gives "/".
std::string UpDirectory(const std::string& path);
// A folder path without trailing separators (the root stays "/"), "." and ".." resolved.
std::string NormalDir(const std::string& path);
// dir + separator + name, without doubling the separator after the root.
std::string JoinPath(const std::string& dir, const std::string& name);
// A typed name in a folder: a name that starts at the root is taken as it is.
std::string TypedPath(const std::string& dir, const std::string& name);
// The drive (root or mounted volume) a path lies on: the longest drive that holds it.
std::string DriveOf(const std::vector<std::string>& drives, const std::string& path);
bool HasWildcards(const std::string& name);
// A typed name gets the default extension when there is no "." among its last four characters
// and it does not end with the separator.
bool NeedsExtension(const std::string& name);
// Listing errors that mean "this folder or volume cannot be read" (unmounted, no permission):
// the dialogs answer them with the drive-not-ready question.
bool FolderNotReadable(int errorNumber);
// A typed name without the blanks and tabs around it.
std::string TrimName(const std::string& name);
// A name in lower case (ASCII letters), for comparing with a dialog's pattern.
std::string LowerName(std::string name);
// The folders of a path below the root: "/home/ann" -> {"home", "ann"}.
std::vector<std::string> PathComponents(const std::string& path);

}  // namespace zephyra
