#pragma once

// The texts of the radar's two archives: the completed bar with its count and
// the completion time of each entry, and the shelved section's title. Pure;
// times are read in the given zone and locale.

#include <string>

#include <QDate>
#include <QLocale>
#include <QTimeZone>

#include "QuenbyCore/foundation/Timestamp.h"

namespace ambrel {

struct WorkRadarArchives {
    static constexpr const char* completedTitle = "已完成";
    static constexpr const char* restoreTitle = "恢复";
    static constexpr const char* restoreToolTip = "恢复到当前关注";
    static constexpr const char* groupedRecordsTitle = "归入此目标的记录";
    static constexpr const char* resumeTitle = "恢复跟进";

    // "今天 14:05 完成" on `now`'s calendar day, else the abbreviated date and
    // the short time, then " 完成".
    static std::string completedAtLabel(quenby::Timestamp completedAt, quenby::Timestamp now, const QTimeZone& zone,
                                        const QLocale& locale);
    // `date` in `locale`'s abbreviated style: the long date without its
    // weekday, with the short month name.
    static QString abbreviatedDate(const QDate& date, const QLocale& locale);
    // "折叠已完成事项" while expanded, else "展开已完成事项，共 5 件".
    static std::string completedBarAccessibleName(size_t count, bool expanded);
    static std::string restoreAccessibleName(const std::string& title);
    // "已搁置（2）".
    static std::string shelvedTitle(size_t count);
};

}  // namespace ambrel
