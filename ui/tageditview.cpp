/*
 * Lays out the file list and the tag form side by side and wires them together. The list's
 * current-item and all-removed signals go to the form. Its SaveAll, UndoAll and ClearAllTags
 * commands reach the form through onFileAreaRequested. Drops and save completion are passed on as
 * this view's own signals.
 */
#include "ui/tageditview.h"

#include "ui/tagfilearea.h"
#include "ui/tagworkarea.h"
#include "widgets/uihelper.h"

#include <QColor>
#include <QHBoxLayout>

class TagEditView::TagEditViewImpl
{
public:
    void onFileAreaRequested(const QString &command);

    TagFileArea *fileArea = nullptr;
    TagWorkArea *workArea = nullptr;
};

void TagEditView::TagEditViewImpl::onFileAreaRequested(const QString &command)
{
    // Unrecognised commands do nothing; ClearAllTags calls clearTags with true.
    if (command == QLatin1String("SaveAll"))
        workArea->saveAll();
    else if (command == QLatin1String("UndoAll"))
        workArea->undoAll();
    else if (command == QLatin1String("ClearAllTags"))
        workArea->clearTags(true);
}

TagEditView::TagEditView(QWidget *parent) : QWidget(parent), m_impl(std::make_unique<TagEditViewImpl>())
{
    setupUi();
    connectSlot();
}

TagEditView::~TagEditView() = default;

void TagEditView::setupUi()
{
    TagEditViewImpl &d = *m_impl;
    d.fileArea = new TagFileArea(this);
    auto *divider = new QWidget(this);
    divider->setFixedWidth(1);
    Uihelper::setBackgroundColor(divider, QColor(215, 215, 215));
    d.workArea = new TagWorkArea(this);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch factors of 100 and 67 split the width beside the 1-pixel divider; about 1671 pixels
    // give the list roughly 1000 and the form 670.
    layout->addWidget(d.fileArea, 100);
    layout->addWidget(divider);
    layout->addWidget(d.workArea, 67);
}

void TagEditView::connectSlot()
{
    TagEditViewImpl &d = *m_impl;
    connect(d.fileArea, &TagFileArea::itemSeletionChanged, d.workArea, &TagWorkArea::onFileListItemSelectionChanged);
    connect(d.fileArea, &TagFileArea::allRemoved, d.workArea, &TagWorkArea::onFileListAllRemoved);
    connect(d.fileArea, &TagFileArea::dropChanged, this, &TagEditView::dropChanged);
    connect(d.fileArea, &TagFileArea::requested, this,
            [this](const QString &command) { m_impl->onFileAreaRequested(command); });
    connect(d.workArea, &TagWorkArea::saveAllFinished, this, &TagEditView::saveAllFinished);
}

void TagEditView::addMusicFiles(const QList<ID3TagItem> &items, int mode)
{
    m_impl->fileArea->addMusicFiles(items, mode);
}

void TagEditView::saveAll()
{
    m_impl->workArea->saveAll();
}
