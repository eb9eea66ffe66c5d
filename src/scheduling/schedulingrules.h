#pragma once

#include "data/base.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>

class AccessControl;
class TDataSet;

// The weekday names stored in service hours, Sunday (0) to Saturday (6).
const QStringList& weekdayNames();
// The stored weekday name of a date.
QString weekdayName(const QDate& date);

// A block's start and end as typed; an invalid date or time is an empty one.
struct BlockTimes {
    QDate startDate;
    QTime startTime;
    QDate endDate;
    QTime endTime;
};
// A block as it is stored: missing values filled, an inverted interval collapsed to one
// minute from its start (carried into the next day from 23:59). `now` stands for the
// current date and time.
BlockTimes normaliseBlock(BlockTimes block, const QDateTime& now);

// The rules of the service hours (HORARIO) and of the blocks (HORBLOQ), hung on the data
// module's datasets TBHorario and TBHorBloq so that every window writing them gets them.
class SchedulingRules {
public:
    // `access` may be null: user control is then off (no log lines).
    SchedulingRules(TDM& dm, AccessControl* access);
    SchedulingRules(const SchedulingRules&) = delete;
    SchedulingRules& operator=(const SchedulingRules&) = delete;

    // Adds the two datasets when missing and sets their hooks and field labels.
    void install();

    TDataSet& hours() const { return *m_hours; }
    TDataSet& blocks() const { return *m_blocks; }

    // ---- Hooks filled by the rest of the program (all optional)
    // Commit and notify the other workstations.
    std::function<void()> RedeGravaDados;
    // A service hour / a block was written or deleted (the open lists re-read).
    std::function<void()> hoursChanged;
    std::function<void()> blocksChanged;
    // The current date and time (the clock, unless a test sets it).
    std::function<QDateTime()> now;

    // The lower lists of the two-grid windows: one professional's service hours (weekday
    // order, free-typed weekdays last, then start time) and blocks (by start).
    static SqlStatement hoursQuery(const QString& professional);
    static SqlStatement blocksQuery(const QString& professional);

    // The professional's name, empty when there is none of that code.
    QString professionalName(const QVariant& code) const;

    // The texts of the rules.
    static QString endBeforeStartMessage();
    static QString hourDeletedLine(const QString& professional, const QString& weekday,
                                   const QString& slot);
    static QString blockDeletedLine(const QDateTime& start, const QDateTime& end,
                                    const QString& professional, const QString& control);
    // "02:00 PM de 24/12/2020"
    static QString clockText(const QDateTime& at);

private:
    void newRow(TDataSet& ds, const QString& field);
    void hourBeforePost(TDataSet& ds);
    void blockBeforePost(TDataSet& ds);
    QString userSuffix() const;
    bool userControlActive() const;
    void afterWrite(const std::function<void()>& changed);

    TDM& m_dm;
    AccessControl* m_access;
    TDataSet* m_hours = nullptr;
    TDataSet* m_blocks = nullptr;
    // The log line of the deletion under way, written after its commit.
    QString m_pendingLog;
};
