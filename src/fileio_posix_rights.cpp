// SPDX-License-Identifier: Zlib
// The rights a replaced output keeps: its group, its permission bits, its
// access ACL and its other extended attributes.
#include "fileio_posix.h"

#include <cstring>

#include <sys/xattr.h>
#include <unistd.h>

// The access ACL of a file as the system stores it in the extended
// attribute below: a header, then entries of a tag, the rights and an id.
static const char AccessAcl[] = "system.posix_acl_access";
struct AclEntry {
    unsigned short tag, rights;
    unsigned int id;
};
const unsigned short AclGroupOwner = 0x04, AclMask = 0x10;

// The group's permission bits that grant no more than an access ACL
// did, for a file that cannot have the ACL itself: the owning group's
// entry within the mask.
static mode_t GroupBitsWithin(const char* acl, size_t size)
{
    unsigned int group = 07, mask = 07;
    for (size_t at = 4; at + sizeof(AclEntry) <= size; at += sizeof(AclEntry)) {
        AclEntry entry;
        memcpy(&entry, acl + at, sizeof entry);
        if (entry.tag == AclGroupOwner)
            group = entry.rights & 07;
        else if (entry.tag == AclMask)
            mask = entry.rights & 07;
    }
    return static_cast<mode_t>((group & mask) << 3);
}

// The extended attributes of the file to be replaced, read while the
// kernel's answer is open and put on its replacement later: names and
// values one after the other, each value after its size.
static char Attributes[1 << 18];
static size_t AttributesSize = 0;

void ReadAttributes(int old)
{
    static char names[1 << 16];
    AttributesSize = 0;
    const ssize_t listed = flistxattr(old, names, sizeof names);
    for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
        const char* name = names + at;
        const size_t length = strlen(name) + 1;
        if (strcmp(name, "security.capability") == 0)
            continue;  // file capabilities go the way of set-user-ID
        char* to = Attributes + AttributesSize;
        const size_t room = sizeof Attributes - AttributesSize;
        if (room < length + sizeof(size_t))
            break;
        const ssize_t size =
            fgetxattr(old, name, to + length + sizeof(size_t), room - length - sizeof(size_t));
        if (size < 0)
            continue;  // one the caller may not read, or too large to keep
        memcpy(to, name, length);
        const size_t n = static_cast<size_t>(size);
        memcpy(to + length, &n, sizeof n);
        AttributesSize += length + sizeof n + n;
    }
}

void KeepRights(int fd, const struct stat& st)
{
    // Whatever the folder's default ACL gave the new file goes first.
    fremovexattr(fd, AccessAcl);
    mode_t mode = st.st_mode & 0777;
    struct stat now;
    if (fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0 &&
        (fstat(fd, &now) != 0 || now.st_gid != st.st_gid))
        mode &= ~static_cast<mode_t>(070);
    fchmod(fd, mode);
    for (size_t at = 0; at < AttributesSize;) {
        const char* name = Attributes + at;
        const size_t length = strlen(name) + 1;
        size_t size;
        memcpy(&size, name + length, sizeof size);
        const char* value = name + length + sizeof size;
        at += length + sizeof size + size;
        if (fsetxattr(fd, name, value, size, 0) != 0 && strcmp(name, AccessAcl) == 0)
            fchmod(fd, (mode & ~static_cast<mode_t>(070)) | (mode & GroupBitsWithin(value, size)));
    }
}
