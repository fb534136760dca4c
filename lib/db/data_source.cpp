/*
 * Keeps the two-way registration between links, sources and datasets. Each side adds itself to or
 * removes itself from the other's list through a PassKey. A side being destroyed clears the other
 * side's pointer, so no pointer is left dangling.
 */
#include "db/data_source.hpp"

namespace db {

DataLink::~DataLink() {
    if (source_) source_->removeLink(this, {});
}

void DataLink::setDataSource(DataSource* source) {
    if (source == source_) return;
    if (source_) source_->removeLink(this, {});
    source_ = source;
    if (source_) source_->addLink(this, {});
    // Also sent when the source becomes null, so the control blanks itself.
    activeChanged();
}

Dataset* DataLink::dataset() const noexcept { return source_ ? source_->dataset() : nullptr; }

bool DataLink::active() const noexcept {
    Dataset* ds = dataset();
    return ds && ds->active();
}

bool DataLink::edit() {
    Dataset* ds = dataset();
    if (!ds || !ds->active() || !ds->canModify()) return false;
    if (ds->state() == DatasetState::Browse) ds->edit();
    return ds->state() == DatasetState::Edit || ds->state() == DatasetState::Insert;
}

DataSource::DataSource(std::string name, Dataset* dataset) : name_(std::move(name)) {
    setDataset(dataset);
}

DataSource::~DataSource() {
    if (dataset_) dataset_->removeSource(this, {});
    // Links are not removed from the list here; sourceGone only nulls their pointer, so their
    // later destructors make no call back.
    for (DataLink* link : links_.items()) link->sourceGone({});
}

void DataSource::setDataset(Dataset* dataset) {
    if (dataset == dataset_) return;
    if (dataset_) dataset_->removeSource(this, {});
    dataset_ = dataset;
    if (dataset_) dataset_->addSource(this, {});
    links_.notify([](DataLink& link) { link.activeChanged(); });
}

}  // namespace db
