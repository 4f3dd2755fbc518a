#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace sklad {

// A file put in place whole or not at all. Its bytes go into a file of the
// target's folder that has no name yet, each write checked; commit() flushes
// it to the disk, names it, renames it over the target and flushes the
// folder, so that the target is either as it was or the new file entire.
// A writer dropped before commit() leaves nothing in the folder, nor does a
// program killed while writing. (A file system that has no unnamed files
// gets a hidden file named after the target instead, removed unless the
// program is killed.)
//
// `target` is taken as it stands: a link there is replaced, not followed.
// Each step returns false on a failure, the system's reason in error(); the
// writer is of no more use then, and the caller words the message.
class WholeFile {
public:
    explicit WholeFile(const QString& target);
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Whether the file to write could be made (error() says why not).
    bool isOpen() const { return m_fd >= 0; }
    int error() const { return m_error; }

    // Gives the file these rights, as far as they can be given.
    void setMode(mode_t mode);
    bool write(const char* data, qint64 size);
    bool commit();

private:
    bool fail(int error);

    QByteArray m_target;
    QByteArray m_folder;
    QByteArray m_hidden;  // the start of a hidden name beside the target
    QByteArray m_named;   // the hidden file's name, when it has one
    int m_fd = -1;
    int m_error = 0;
};

}  // namespace sklad
