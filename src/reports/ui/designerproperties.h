#pragma once

#include "reports/ui/designerdocument.h"

#include <QTabWidget>

#include <functional>

class QFormLayout;
class QStackedWidget;

namespace report {

// The designer's property panel: the selected element's or band's properties ("Propriedades")
// and the page setup ("Página"). Every change is an undoable edit of the document.
class DesignerProperties : public QTabWidget {
    Q_OBJECT
public:
    DesignerProperties(DesignerDocument* document, QStringList sourceNames,
                       QWidget* parent = nullptr);

    // Fills the editors from the document (after any change or selection).
    void refresh();
    // Puts the cursor in the selected element's text, or its expression.
    void editText();

private:
    template <class T>
    struct Access {
        std::function<const T*()> current;
        std::function<T*(Layout&)> edit;
        QList<std::function<void()>>* refreshers;
    };
    template <class T, class Get, class Set>
    void bindLine(QFormLayout* form, const QString& label, const Access<T>& access, Get get,
                  Set set, const QString& name);
    template <class T, class Get, class Set>
    void bindDouble(QFormLayout* form, const QString& label, const Access<T>& access, Get get,
                    Set set, double min, double max, const QString& name);
    template <class T, class Get, class Set>
    void bindBool(QFormLayout* form, const QString& label, const Access<T>& access, Get get,
                  Set set, const QString& name);
    template <class T, class Get, class Set>
    void bindChoice(QFormLayout* form, const QString& label, const QStringList& items,
                    const Access<T>& access, Get get, Set set, const QString& name);
    template <class T, class Get, class Set>
    void bindCombo(QFormLayout* form, const QString& label, const QStringList& items,
                   const Access<T>& access, Get get, Set set, const QString& name);
    template <class T>
    void apply(const Access<T>& access, const std::function<void(T&)>& change);

    QWidget* buildElementPage();
    QWidget* buildBandPage();
    QWidget* buildPagePage();
    void loadImage();

    DesignerDocument* m_document;
    QStringList m_sourceNames;
    QStackedWidget* m_stack = nullptr;
    QList<std::function<void()>> m_elementRefresh;
    QList<std::function<void()>> m_bandRefresh;
    QList<std::function<void()>> m_pageRefresh;
    bool m_updating = false;
};

} // namespace report
