#pragma once

class QWidget;

namespace host {

// Enables or disables every control inside container while the container itself stays enabled,
// so its frame and caption keep their normal look.
void SetChildEnabled(QWidget* container, bool enabled);

} // namespace host
