// BmFileName: a path split into drive, directory, file name and extension, and composed again.
#pragma once

#include "foundation/BmString.h"

// Paths are Linux paths: '/' separates the components and there is no drive, so
// SetFullPath leaves the drive empty and the directory runs from the root with a
// leading and a trailing '/' ("/data/2024/"). Windows-style paths found in old session
// files and dictionaries ("C:\data\trend.txt", "\\server\share\dir\f.dic", "data\x.txt")
// are first mapped by ToLocalPath, the one conversion of such paths; a converted path
// that does not exist is the caller's to report as missing.
//
// Errors (BmException, source "BmFileName", call-path entry "Constructor" of
// "BmFileName"): "Null parameter" (a null argument to a part setter), "Null pointer"
// (a null path to SetFullPath), "Could not get full path name -- <path>" (the current
// directory cannot be read for a relative path), "Invalid UNC name" (a network path
// without server, share and a separator after the share).
class BmFileName {
public:
    BmFileName();
    // A null path leaves every part empty.
    explicit BmFileName(const char* path);
    // Copies the four parts through their setters, so they are normalised again.
    BmFileName(const BmFileName& other);
    // Copies the four parts as they are.
    BmFileName& operator=(const BmFileName& other);
    virtual ~BmFileName();

    // The one mapping of a Windows-style path to a local one: backslashes become '/', a
    // leading drive ("C:") is dropped, and a network path \\server\share\rest becomes
    // //server/share/rest. A path without a backslash and without a drive is returned
    // unchanged. Raises "Invalid UNC name" for a network path that names no share.
    static BmString ToLocalPath(const char* path);

    // Converts the path (ToLocalPath), makes it absolute against the current directory,
    // folds "." and ".." components lexically (the file need not exist), removes blanks
    // at both ends and splits it. An empty path empties every part.
    void SetFullPath(const char* path);
    // A non-empty text that neither begins with "//" nor ends with ':' gets ':'.
    void SetDrive(const char* drive);
    // A non-empty text that does not end with '/' gets '/'.
    void SetDirectory(const char* directory);
    void SetFileName(const char* fileName);
    // A non-empty text that does not begin with '.' gets '.' in front.
    void SetExtension(const char* extension);

    const char* GetDrive() const { return m_drive.GetCString(); }
    const char* GetDirectory() const { return m_directory.GetCString(); }
    const char* GetFileName() const { return m_fileName.GetCString(); }
    const char* GetExtension() const { return m_extension.GetCString(); }
    // The composing getters return text that stays valid until the next composing getter
    // on this object.
    // File name + extension.
    const char* GetCompleteFileName();
    // Drive + directory.
    const char* GetLocation();
    // Drive + directory + file name + extension.
    const char* GetFullPath();

private:
    BmString m_drive;
    BmString m_directory;
    BmString m_fileName;
    BmString m_extension;
    BmString m_work;
};
