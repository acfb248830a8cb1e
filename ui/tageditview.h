#pragma once

#include "model/id3tagitem.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <memory>

// The editing screen shown once files are listed: the file list on the left, the tag form on
// the right. The file selected in the list is the file edited in the form, and the list's
// "Save All", "Undo All" and "Clear All Tags" are carried out by the form.
class TagEditView : public QWidget
{
    Q_OBJECT

public:
    explicit TagEditView(QWidget *parent = nullptr);
    ~TagEditView() override;

    // Mode 1 for the list of the last run, mode 0 for newly read files.
    void addMusicFiles(const QList<ID3TagItem> &items, int mode);
    void saveAll();

signals:
    // Every answer of a save batch has arrived.
    void saveAllFinished();
    // Files dropped on the list that are to be read and added.
    void dropChanged(const QStringList &fileNames);

private:
    void setupUi();
    void connectSlot();

    class TagEditViewImpl;
    std::unique_ptr<TagEditViewImpl> m_impl;
};
