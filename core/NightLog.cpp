#include "core/NightLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "core/AppSupport.h"
#include "core/Config.h"
#include "core/FileUtil.h"
#include "platform/Platform.h"

namespace nocten::NightLog {

namespace {

// Far beyond 90 short records. Of a bigger file only its end is read, where the newest records are,
// so that one oversized file cannot erase the recent nights.
constexpr std::size_t kMaxFileSize = 4u << 20;

std::string dayString(const QDateTime& moment) {
  return moment.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

std::optional<NightRecord> decode(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject object = value.toObject();
  const QJsonValue night = object.value("night");
  const QJsonValue firedAt = object.value("firedAt");
  const QJsonValue idle = object.value("idleSeconds");
  if (!night.isString() || !firedAt.isString() || !idle.isDouble()) return std::nullopt;
  const double seconds = idle.toDouble();
  // An integer field: a fraction or a value beyond 64 bits is a malformed record.
  if (seconds != std::floor(seconds) || std::fabs(seconds) > 9.0e15) return std::nullopt;
  return NightRecord{night.toString().toStdString(), firedAt.toString().toStdString(),
                     static_cast<std::int64_t>(seconds)};
}

std::vector<NightRecord> prune(std::vector<NightRecord> records, const QDateTime& now) {
  const std::string cutoff = dayString(now.addDays(-keepDays));
  std::erase_if(records, [&](const NightRecord& record) { return record.night < cutoff; });
  return records;
}

}  // namespace

double secondsSinceLastInput() {
  const double seconds = platform().idleTime->secondsSinceLastInput();
  return std::isfinite(seconds) && seconds >= 0 ? seconds : 0.0;
}

std::string nightKey(const QDateTime& moment) {
  const QDateTime local = moment.toLocalTime();
  return dayString(local.time().hour() < Config::endHour() ? local.addDays(-1) : local);
}

std::vector<NightRecord> load() {
  bool whole = true;
  const auto bytes = FileUtil::readEnd(AppSupport::url(fileName), kMaxFileSize, whole);
  if (!bytes) return {};
  QByteArray json = QByteArray::fromStdString(*bytes);
  if (!whole) {
    // A record holds no nested object, so the first brace of the end starts a whole record.
    const qsizetype start = json.indexOf('{');
    if (start < 0) return {};
    json = "[" + json.mid(start);
  }
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return {};
  std::vector<NightRecord> records;
  for (const QJsonValue& value : document.array()) {
    auto record = decode(value);
    // Like a strict decoder, one bad element spoils the whole list.
    if (!record) return {};
    records.push_back(std::move(*record));
  }
  return records;
}

bool recordNoctenFired(const QDateTime& now, std::optional<double> idle) {
  const std::string key = nightKey(now);
  std::vector<NightRecord> records = load();
  if (std::any_of(records.begin(), records.end(), [&](const NightRecord& r) { return r.night == key; })) {
    return false;
  }
  const double seconds = idle ? *idle : secondsSinceLastInput();
  if (!(seconds <= maxIdleSeconds)) return false;
  records.push_back(NightRecord{key, now.toUTC().toString(Qt::ISODateWithMs).toStdString(),
                                static_cast<std::int64_t>(seconds)});
  records = prune(std::move(records), now);

  QJsonArray array;
  for (const auto& record : records) {
    array.append(QJsonObject{{"night", QString::fromStdString(record.night)},
                             {"firedAt", QString::fromStdString(record.firedAt)},
                             {"idleSeconds", static_cast<qint64>(record.idleSeconds)}});
  }
  try {
    AppSupport::write(QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString(), fileName);
  } catch (const AppSupport::StoreError&) {
    // A record that could not be written is simply missing.
  }
  return true;
}

}  // namespace nocten::NightLog
