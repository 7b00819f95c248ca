#include "AmbrelKit/radar/WorkRadarArchives.h"

#include <QDateTime>
#include <QRegularExpression>

namespace ambrel {

QString WorkRadarArchives::abbreviatedDate(const QDate& date, const QLocale& locale) {
    // The locale's long date without the weekday and with the short month name
    // ("2026年12月13日", "Dec 13, 2026").
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("[,，\\s]*dddd?[,，\\s]*"));
    format.replace(weekday, QString());
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
}

std::string WorkRadarArchives::completedAtLabel(quenby::Timestamp completedAt, quenby::Timestamp now,
                                                const QTimeZone& zone, const QLocale& locale) {
    const auto local = [&](quenby::Timestamp t) {
        return QDateTime::fromMSecsSinceEpoch(t.microseconds() / 1000, zone);
    };
    const QDateTime at = local(completedAt);
    const QString time = locale.toString(at.time(), QLocale::ShortFormat);
    QString text;
    if (at.date() == local(now).date()) {
        text = QStringLiteral("今天 ") + time;
    } else {
        // Another day: the abbreviated date before the time.
        text = abbreviatedDate(at.date(), locale) + QLatin1Char(' ') + time;
    }
    return (text + QStringLiteral(" 完成")).toStdString();
}

std::string WorkRadarArchives::completedBarAccessibleName(size_t count, bool expanded) {
    if (expanded) return "折叠已完成事项";
    return "展开已完成事项，共 " + std::to_string(count) + " 件";
}

std::string WorkRadarArchives::restoreAccessibleName(const std::string& title) {
    return "恢复 " + title + " 到当前关注";
}

std::string WorkRadarArchives::shelvedTitle(size_t count) { return "已搁置（" + std::to_string(count) + "）"; }

}  // namespace ambrel
