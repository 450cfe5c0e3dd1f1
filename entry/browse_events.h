#pragma once

// The entry screen's event hooks that plain signals cannot give: a tab change the screen may
// refuse, and the operator leaving the branch panel.

class TfrmLancNFEntrada;

// A click on another tab asks pgcPadraoChanging first; a refusal keeps the tab shown.
void installTabVeto(TfrmLancNFEntrada& screen);
// Tabbing or clicking out of the branch panel runs panFilialExit once the focus has landed
// outside it, in the screen; the focus moved by code does not count.
void installBranchPanelExit(TfrmLancNFEntrada& screen);
