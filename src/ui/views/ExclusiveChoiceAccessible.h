#pragma once

class QWidget;

namespace tarn::ExclusiveChoiceAccessible {

// Makes the push buttons made in `holder` from now on radio buttons to a screen
// reader: checkable buttons of which choosing one unchecks the others (an exclusive
// button group), where Qt tells of each as a check box that a reader announces as
// checking and unchecking by itself. Marked on the holder, made first, because Qt
// makes a button's interface as the button itself is made, before it is in a group.
void holdChoices(QWidget* holder);

}  // namespace tarn::ExclusiveChoiceAccessible
