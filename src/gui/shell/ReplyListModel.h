#pragma once
// The lines of the last service reply, as a list model for the hidden list
// box TMPListBox. The lines stay the bytes the service sent; the model only
// turns them into text for display.

#include <QAbstractListModel>

#include <string>
#include <vector>

namespace kestrix::gui {

class ReplyListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(lines_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(lines_.size()) ||
            role != Qt::DisplayRole) {
            return {};
        }
        return QString::fromUtf8(lines_[static_cast<std::size_t>(index.row())]);
    }

    const std::vector<std::string>& Lines() const { return lines_; }
    void SetLines(std::vector<std::string> lines) {
        beginResetModel();
        lines_ = std::move(lines);
        endResetModel();
    }

private:
    std::vector<std::string> lines_;
};

}  // namespace kestrix::gui
