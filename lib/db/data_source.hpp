#pragma once
// A data source hands one dataset's current row to the controls linked to
// it, and tells them of every open, close, move, value change and change of
// editing state, synchronously, before the dataset's operation returns.

#include "base/observer_list.hpp"
#include "db/dataset.hpp"

#include <string>
#include <vector>

namespace db {

class DataSource;

// A control's end of the binding. Override what the control needs.
class DataLink {
public:
    DataLink() = default;
    virtual ~DataLink();
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const noexcept { return source_; }
    Dataset* dataset() const noexcept;
    // True while the source's dataset is open.
    bool active() const noexcept;
    // Starts editing the current row if the dataset can be modified; true
    // if the row is now in edit.
    bool edit();
    // How many rows this control shows at once; opening fetches that many.
    virtual int bufferCount() const { return 1; }

    // Notifications. field is the field whose value changed, or nullptr when
    // the whole row changed (a move, a post, a cancel).
    virtual void activeChanged() {}
    virtual void recordChanged(const Field* field) { (void)field; }
    virtual void scrolled() { recordChanged(nullptr); }
    virtual void editingChanged() {}
    // Before a post: write any text the control holds but has not yet put
    // into its field. May throw; the post then does not happen.
    virtual void updateData() {}

    // The source is being destroyed.
    void sourceGone(base::PassKey<DataSource>) noexcept { source_ = nullptr; }

private:
    DataSource* source_ = nullptr;
};

class DataSource {
public:
    explicit DataSource(std::string name, Dataset* dataset = nullptr);
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    const std::string& name() const noexcept { return name_; }
    Dataset* dataset() const noexcept { return dataset_; }
    void setDataset(Dataset* dataset);
    const std::vector<DataLink*>& links() const noexcept { return links_.items(); }
    // Tells each linked control, as the dataset does (see ObserverList).
    template <typename Tell>
    void notifyLinks(Tell&& tell) const {
        links_.notify(tell);
    }

    // Kept by DataLink::setDataSource and the link's destructor.
    void addLink(DataLink* link, base::PassKey<DataLink>) { links_.add(link); }
    void removeLink(DataLink* link, base::PassKey<DataLink>) noexcept { links_.remove(link); }
    // The dataset is being destroyed.
    void datasetGone(base::PassKey<Dataset>) noexcept { dataset_ = nullptr; }

private:
    std::string name_;
    Dataset* dataset_ = nullptr;
    base::ObserverList<DataLink> links_;
};

}  // namespace db
