// An access ACL in the kernel's format, as system.posix_acl_access takes it,
// for tests that set one on a file.
#pragma once

// user::rw-, user:1000:r--, group::r--, mask::r--, other::r--.
inline constexpr unsigned char ACLBLOB[] = {
    2,	  0, 0, 0,			   // version
    0x01, 0, 6, 0, 0xff, 0xff, 0xff, 0xff, // user::rw-
    0x02, 0, 4, 0, 0xe8, 0x03, 0,    0,	   // user:1000:r--
    0x04, 0, 4, 0, 0xff, 0xff, 0xff, 0xff, // group::r--
    0x10, 0, 4, 0, 0xff, 0xff, 0xff, 0xff, // mask::r--
    0x20, 0, 4, 0, 0xff, 0xff, 0xff, 0xff, // other::r--
};
