// What controls and the views that arrange them have to agree on.
#pragma once

#include <QLabel>

// The label in front of a field. Those of one pane are all made as wide as the widest.
class FieldLabel : public QLabel {
public:
    using QLabel::QLabel;
};
