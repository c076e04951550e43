// Fitting a dialog template to the texts of its controls. The templates are
// measured in dialog units, from the font's average letter width as Windows
// measures them; but a style's check boxes and radio buttons need more room
// for their indicator than Windows gives them, and this font's width of a
// given text is not the Windows dialog font's. So once a window's controls
// are placed, each control too narrow for its text is widened, and the
// template is opened up at its right edge by as much: what stands to the
// right moves over, what spans that place widens, so the arrangement stays.
#pragma once

class QWidget;

// The width the control needs to show all of its text as the style draws
// it: a label's text, a check box's or radio button's indicator and text, a
// push button's text and bevel, a group box's title; 0 for a control without
// text (edits, lists, frames, word-wrapped labels, which grow downwards).
int TextWidthNeeded(const QWidget& control);

// Widens every shown control that the window (a dialog or a page laid out on
// a template, its controls its own children) holds until it shows its whole
// text. A push button that spans an opened place moves with the buttons of
// its row instead of widening. Answers how much wider the window's content
// became; the caller widens the window by as much.
int FitTemplateToTexts(QWidget& window);
