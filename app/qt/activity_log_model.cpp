#include "app/qt/activity_log_model.h"

#include <limits>

#include "app/big5/big5_text.h"

namespace roomcard {

ActivityLogModel::ActivityLogModel(ActivityLog& log, QObject* parent)
    : QAbstractListModel(parent), log_(log), self_(std::make_shared<ActivityLogModel*>(this)) {
    // The callbacks hold only a weak pointer: once the model is destroyed and self_ with it,
    // lock() returns null and a later notification does nothing.
    std::weak_ptr<ActivityLogModel*> self = self_;
    log_.addObserver({[self] {
                          if (auto model = self.lock()) {
                              (*model)->beginInsertRows(QModelIndex(), 0, 0);
                          }
                      },
                      [self](std::string_view) {
                          if (auto model = self.lock()) {
                              (*model)->endInsertRows();
                          }
                      },
                      [self](std::size_t count) {
                          // With 10 rows and a count of 3, rows 7 to 9 go.
                          if (auto model = self.lock()) {
                              // The oldest lines are the last rows.
                              const int rows = (*model)->rowCount();
                              (*model)->beginRemoveRows(QModelIndex(), rows - static_cast<int>(count),
                                                        rows - 1);
                          }
                      },
                      [self] {
                          if (auto model = self.lock()) {
                              (*model)->endRemoveRows();
                          }
                      }});
}

ActivityLogModel::~ActivityLogModel() = default;

int ActivityLogModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row, and rows have no children.
    if (parent.isValid()) {
        return 0;
    }
    // A view counts rows in int; lines beyond that stay in the log but cannot be shown.
    return static_cast<int>(std::min<std::size_t>(log_.size(), std::numeric_limits<int>::max()));
}

QVariant ActivityLogModel::data(const QModelIndex& index, int role) const {
    // The row check keeps an outdated index from reading past the log's end.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    return QString::fromStdU16String(decodeBig5(log_.shownLineAt(static_cast<std::size_t>(index.row()))));
}

}  // namespace roomcard
