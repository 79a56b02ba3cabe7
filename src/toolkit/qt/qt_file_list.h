#pragma once

#include "toolkit/qt/twips.h"
#include "toolkit/toolkit.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class FileListWidget;

// The file list of the toolkit interface on the list widget: the pictures of a folder whose
// names match a pattern, listed off the user-interface thread.
class QtFileList final : public FileList {
public:
    explicit QtFileList(FileListWidget& list, std::string pattern);
    void setFolder(const std::string& folder) override;
    void setPattern(const std::string& pattern) override;
    void refresh(std::function<void(std::optional<std::string>)> listed) override;
    int selectedIndex() const override;
    void clearSelection() override;
    void selectName(const std::string& name) override;
    std::string name(int index) const override;
    Twips left() const override;
    void setLeft(Twips left) override;
    void onClick(Handler handler) override;

private:
    void show(std::vector<std::string> names);

    FileListWidget& m_list;
    int m_listings = 0;
    std::string m_folder;
    QString m_pattern;
    std::vector<std::string> m_names; // as listed, in the list's order
    TwipsLength m_left;
    Handler m_click;
};
