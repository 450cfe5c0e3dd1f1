#pragma once

// TfrmPadraoGrid: a maintenance screen whose records are edited in the list itself (small code
// tables): no form tab, the grid dbgPadrao takes the typing, include and change put the focus
// in it.

#include "platform/host/screens/frm_padrao.h"

namespace host {

class TfrmPadraoGrid : public TfrmPadrao {
    Q_OBJECT
public:
    explicit TfrmPadraoGrid(QWidget* parent = nullptr);

protected:
    void ShowEditor() override;
};

} // namespace host
