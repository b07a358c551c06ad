#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include "storage/RetentionPolicy.h"

struct BackupTask;
struct StoredBackup;

// Where a task's second copy goes, as its `offsite` value names it: nothing,
// an rclone destination ("remote:path", or a local path) or, after
// "restic:", a restic repository as restic names it.
struct OffsiteTarget {
    enum class Kind { None, Rclone, Restic };
    Kind kind = Kind::None;
    QString destination;  // rclone: "remote:path"; restic: the repository
    QString config;       // rclone's configuration file, or restic's password file; may be empty

    static OffsiteTarget of(const BackupTask &task);
    bool isNone() const { return kind == Kind::None; }
    bool isRestic() const { return kind == Kind::Restic; }
    // The destination as the protocol shows it: a password in an address
    // ("rest:https://user:secret@host/") masked.
    QString shown() const { return masked(destination); }
    // Any text with such addresses in it (a tool's error line), masked the same way.
    static QString masked(QString text);
    // "rclone" or "restic".
    QString programName() const;
    // Why the values cannot work, in the interface language; empty: they can.
    // Checks only what needs no tool: a restic repository named, restic's
    // password file given and readable, a named rclone configuration readable.
    // field: which of the two values is at fault.
    enum class Field { Destination, Config };
    QString problem(bool german, Field *field = nullptr) const;
};

// The keep counts on the destination: the local ones for "same" (and for
// anything unreadable), else "DAILY WEEKLY MONTHLY".
RetentionPolicy OffsitePolicy(const BackupTask &task);
// "same", or the three counts as the task stores them.
QString OffsiteKeepValue(bool same, const RetentionPolicy &own);

// One backup as the destination holds it, or as it would be named there.
struct OffsiteBackup {
    // rclone: the path below the destination ("2026-12-9/backup.sql.gz");
    // restic: the snapshot's id.
    QString key;
    // rclone: the stored file's name ("backup.sql.gz"); restic: the dump's
    // name in the snapshot ("backup.sql").
    QString name;
    QDate day;           // the backup's day
    QDateTime time;      // rclone: the remote file's time; restic: the snapshot's
    qint64 size = -1;    // rclone: bytes; restic: unknown (-1)
};

// How a stored backup is named on the destination: its day (of its day
// subdirectory, else of its file time) and its file name without a
// rotation suffix (and, for restic, without ".gz" or ".zst").
OffsiteBackup OffsiteNameOf(const StoredBackup &local, OffsiteTarget::Kind kind);
// Whether the destination's list holds that stored backup.
bool IsOnDestination(const StoredBackup &local, const QList<OffsiteBackup> &remote, OffsiteTarget::Kind kind);
// Whether a file name is one of the task's stored files (plain, ".gz" or
// ".zst"; for a task with several databases, any database's).
bool IsTaskFileName(const BackupTask &task, const QString &name);
// The path below an rclone destination: "remote:" and "remote:path" and a
// local folder each take it their own way.
QString RcloneJoin(const QString &destination, const QString &relative);
