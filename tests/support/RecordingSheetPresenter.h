#pragma once

#include "Shared/Setting/ActionSheetBuilder.h"

#include <QString>
#include <functional>

// Keeps the sheet it is shown and answers it when the test says so.
class RecordingSheetPresenter : public ActionSheetPresenter
{
public:
    bool hasVisibleSheet() const override { return bool(m_dismissed); }
    void dismissVisibleSheet() override { choose(m_spec.cancelButtonIndex); }
    void showSheet(const ActionSheetSpec &sheet, std::function<void(int)> dismissed) override
    {
        m_spec = sheet;
        m_dismissed = std::move(dismissed);
        ++m_shown;
    }
    // Picks the entry with that title; false when the sheet has none.
    bool choose(const QString &title)
    {
        const int index = int(m_spec.buttonTitles.indexOf(title));
        return index >= 0 && choose(index);
    }
    bool choose(int index)
    {
        if (!m_dismissed)
            return false;
        auto dismissed = std::move(m_dismissed);
        m_dismissed = nullptr;
        dismissed(index);
        return true;
    }
    ActionSheetSpec sheet() const { return m_spec; }
    int shown() const { return m_shown; }

private:
    ActionSheetSpec m_spec;
    std::function<void(int)> m_dismissed;
    int m_shown = 0;
};
