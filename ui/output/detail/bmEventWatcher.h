// bmEventWatcher: an event filter that calls back on the watched objects' events of the given kinds.
#pragma once

#include <QEvent>
#include <QObject>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

class bmEventWatcher : public QObject {
public:
    bmEventWatcher(std::vector<QEvent::Type> vTypes, std::function<void()> fn, QObject* pParent)
        : QObject(pParent), m_vTypes(std::move(vTypes)), m_fn(std::move(fn))
    {
    }

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (std::find(m_vTypes.begin(), m_vTypes.end(), pEvent->type()) != m_vTypes.end()) m_fn();
        return QObject::eventFilter(pObject, pEvent);
    }

private:
    std::vector<QEvent::Type> m_vTypes;
    std::function<void()> m_fn;
};
