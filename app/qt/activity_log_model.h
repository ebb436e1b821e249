#pragma once

#include <QAbstractListModel>
#include <memory>

#include "app/form/activity_log.h"

namespace roomcard {

/// The activity log as a list model: one row per line, row 0 the newest, each line decoded from
/// Big5 only when the view asks for it. Insertions arrive from the log's observer, one row at the
/// top at a time, and drops of the oldest lines as removals of the last rows, so the view never
/// re-reads the log.
///
/// Threads: window thread only, like the log itself.
class ActivityLogModel final : public QAbstractListModel {
public:
    explicit ActivityLogModel(ActivityLog& log, QObject* parent = nullptr);
    ~ActivityLogModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    ActivityLog& log_;
    /// The log keeps its observers for its lifetime; this lets them outlive the model.
    std::shared_ptr<ActivityLogModel*> self_;
};

}  // namespace roomcard
