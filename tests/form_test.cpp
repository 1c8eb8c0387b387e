// The main form built from its stored description, on in-memory windows:
// what the description sets, what a broken one reports, and one whole run
// of the program's event loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "app/Unit1.h"
#include "layout/form_layout.h"
#include "ui/application.h"
#include "ui/memory/memory_widget_set.h"

namespace {

// The expected positions and sizes come from the layout the drawing tests use, so a change to the
// stored description alone, or to the layout alone, fails here.
const layout::FormLayout& kLayout = layout::designedLayout();

std::string storedText(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string storedDescription() { return storedText(NEWTON_FRACTAL_FORM_DESCRIPTION); }

// Changes only the first occurrence, the same one lineOf() finds. Text that is not there throws,
// for otherwise a case would quietly test the description unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("fixture text not found: " + from);
  return text.replace(at, from.size(), to);
}

// "line N": where the first line of `stored` that holds `text` is, for
// messages that point at it.
std::string lineOf(const std::string& stored, const std::string& text) {
  const auto at = stored.find(text);
  EXPECT_NE(at, std::string::npos) << text;
  return "line " + std::to_string(1 + std::count(stored.begin(), stored.begin() + static_cast<long>(at), '\n'));
}
// The line after the last one.
std::string lineAfter(const std::string& stored) {
  return "line " + std::to_string(1 + std::count(stored.begin(), stored.end(), '\n'));
}

class MainForm : public ::testing::Test {
 protected:
  MainForm() { widgetSet.resources["TFORM1"] = storedDescription(); }

  // The first window made, so a form must have been built before this is called.
  ui::MemoryWindow& window() { return *widgetSet.windows.at(0); }

  // A broken stored text and the start of what the form must say of it.
  struct Broken {
    std::string description;
    std::string message;
  };

  // Each broken text, stored as `resource`, is refused with its message.
  void expectEachRefused(const std::string& resource, const std::vector<Broken>& cases) {
    for (const auto& broken : cases) {
      widgetSet.resources[resource] = broken.description;
      try {
        TForm1 form(&application);
        ADD_FAILURE() << "accepted, but should say: " << broken.message;
      } catch (const ui::FormDescriptionError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("form description " + resource + ", " + broken.message, 0), 0u)
            << error.what();
      }
    }
  }

  // Declared before the application, which is constructed on it, and so destroyed after it.
  ui::MemoryWidgetSet widgetSet;
  ui::TApplication application{widgetSet};
};

TEST_F(MainForm, TakesEveryStoredProperty) {
  // Built directly and not through CreateForm, which ends the process on a broken description;
  // here the exception would reach the test.
  TForm1 form(&application);
  EXPECT_EQ(form.Name, "Form1");
  EXPECT_EQ(form.Caption, "Form1");
  EXPECT_EQ(form.Left, kLayout.left);
  EXPECT_EQ(form.Top, kLayout.top);
  EXPECT_EQ(form.ClientWidth, kLayout.client.width);
  EXPECT_EQ(form.ClientHeight, kLayout.client.height);
  EXPECT_EQ(form.LibraryVersion, "0.9.30");
  ASSERT_NE(form.Button1, nullptr);
  ASSERT_NE(form.PaintBox1, nullptr);
  EXPECT_EQ(form.Button1->Caption, "Нарисовать");
  EXPECT_EQ(form.Button1->TabOrder, 0);
  // The description holds only the handler's name; a callable here shows that the name was
  // resolved to the form's method.
  EXPECT_TRUE(form.Button1->OnClick);
  EXPECT_EQ(form.Button1->BoundsRect(), kLayout.button);
  EXPECT_EQ(form.PaintBox1->BoundsRect(), kLayout.paintBox);
  EXPECT_EQ(form.Button1->Owner(), &form);

  // The window exists at once, not yet shown, with the controls on it.
  EXPECT_EQ(window().params.left, kLayout.left);
  EXPECT_EQ(window().params.top, kLayout.top);
  EXPECT_EQ(window().params.clientSize, kLayout.client);
  EXPECT_EQ(window().params.caption, "Form1");
  EXPECT_FALSE(window().visible);
  ASSERT_EQ(window().buttons.size(), 1u);
  EXPECT_EQ(window().buttons[0].caption, "Нарисовать");
  EXPECT_EQ(window().buttons[0].bounds, kLayout.button);
  ASSERT_EQ(window().paintAreas.size(), 1u);
  EXPECT_EQ(window().paintAreas[0].bounds, kLayout.paintBox);
}

// The names a screen reader is given where a caption does not say: the
// stored names (resources/Unit1.names) name the paint box by what it shows,
// and the window gets that name with the paint area; without them it has
// none. A broken names description is refused like a broken form.
TEST_F(MainForm, NamesThePaintBoxFromTheStoredNames) {
  const std::string stored = storedText(NEWTON_FRACTAL_FORM_NAMES);
  widgetSet.resources["TFORM1_NAMES"] = stored;
  {
    TForm1 form(&application);
    EXPECT_EQ(form.PaintBox1->AccessibleName, "Бассейны Ньютона многочлена z³ − 1");
    ASSERT_EQ(window().paintAreas.size(), 1u);
    EXPECT_EQ(window().paintAreas[0].name, "Бассейны Ньютона многочлена z³ − 1");
    EXPECT_EQ(form.Button1->AccessibleName, "") << "the button is named by its caption";
  }
  expectEachRefused(
      "TFORM1_NAMES",
      {
          {replaced(stored, "object Form1: TForm1", "object Form2: TForm1"),
           lineOf(stored, "object Form1:") + ": names a TForm1 Form2, not this form"},
          {replaced(stored, "object PaintBox1:", "object PaintBox2:"),
           lineOf(stored, "object PaintBox1:") + ": the form has no component PaintBox2"},
          {replaced(stored, "AccessibleName =", "Caption ="),
           lineOf(stored, "AccessibleName =") + ": a control's name is its AccessibleName, not Caption"},
          {replaced(stored, "object PaintBox1: TPaintBox\n", "object PaintBox1: TPaintBox\n    AccessibleName = 5\n"),
           lineOf(stored, "AccessibleName =") + ": AccessibleName must be a \"string\""},
      });
  widgetSet.resources.erase("TFORM1_NAMES");
  TForm1 unnamed(&application);
  EXPECT_EQ(window().paintAreas.size(), 1u);
  EXPECT_EQ(unnamed.PaintBox1->AccessibleName, "");
}

TEST_F(MainForm, BrokenDescriptionsNameWhatAndWhere) {
  const std::string stored = storedDescription();
  expectEachRefused(
      "TFORM1",
      {
          {replaced(stored, "object Button1: TButton", "object Button1: TLabel"),
           lineOf(stored, "object Button1:") + ": no component class TLabel"},
          {replaced(stored, "    TabOrder = 0", "    Colour = 5"),
           lineOf(stored, "TabOrder = 0") + ": TButton has no property Colour"},
          {replaced(stored, "  LibraryVersion", "  Colour = 5\n  LibraryVersion"),
           lineOf(stored, "LibraryVersion") + ": a form has no property Colour"},
          {replaced(stored, "object PaintBox1: TPaintBox", "object PaintBox2: TPaintBox"),
           lineOf(stored, "object PaintBox1:") + ": the form has no field PaintBox2"},
          {replaced(stored, "OnClick = Button1Click", "OnClick = Button2Click"),
           lineOf(stored, "OnClick =") + ": the form has no handler Button2Click"},
          {replaced(stored, "OnClick = Button1Click", "OnClick = \"Button1Click\""),
           lineOf(stored, "OnClick =") + ": OnClick must be the name of a handler"},
          {replaced(stored, "Left = 8", "Left = 8px"), lineOf(stored, "Left = 8") + ": a value must be a number"},
          {replaced(stored, "Left = 8", "Left = 99999999999"),
           lineOf(stored, "Left = 8") + ": the number does not fit 32 bits"},
          {replaced(stored, "Left = 8", "Left = \"8\""), lineOf(stored, "Left = 8") + ": Left must be a number"},
          {replaced(stored, "Caption = \"Form1\"", "Caption = \"Form1"),
           lineOf(stored, "Caption = \"Form1\"") + ": a string must end with \""},
          {replaced(stored, "Caption = \"Form1\"", "Caption = \"Fo\xC0\xAFrm1\""),
           lineOf(stored, "Caption = \"Form1\"") + ": a string is not valid UTF-8"},
          {replaced(stored, "object Form1: TForm1", "object Form1: TForm2"),
           lineOf(stored, "object Form1:") + ": describes a TForm2, not a TForm1"},
          {replaced(stored, "object PaintBox1: TPaintBox", "object PaintBox1: TButton"),
           lineOf(stored, "object PaintBox1:") + ": the field PaintBox1 is not a TButton"},
          {replaced(stored, "object PaintBox1: TPaintBox", "object Button1: TButton"),
           lineOf(stored, "object PaintBox1:") + ": a second component"},
          {stored.substr(0, stored.rfind("end\n")), lineOf(stored, "object Form1:") + ": object Form1 has no 'end'"},
          {stored + "end\n", lineAfter(stored) + ": 'end' without an open object"},
          {stored + "object Form2: TForm1\nend\n", lineAfter(stored) + ": a description holds exactly one form"},
          {"# nothing\n", "line 1: a description holds exactly one form"},
      });

  // With the field gone from the description, the form says which one.
  const auto paintBox = stored.find("  object PaintBox1: TPaintBox\n");
  widgetSet.resources["TFORM1"] = std::string(stored).erase(paintBox, stored.find("  end\n", paintBox) + 6 - paintBox);
  EXPECT_THROW(
      {
        try {
          TForm1 form(&application);
        } catch (const ui::FormDescriptionError& error) {
          EXPECT_EQ(error.what(), "form description TFORM1, " + lineOf(stored, "object Form1:") +
                                      ": no component for the field PaintBox1");
          throw;
        }
      },
      ui::FormDescriptionError);
}

// Thousands of damaged descriptions: each one is either a valid form or is
// refused with one line, never a crash, a hang or a sanitizer report.
TEST_F(MainForm, DamagedDescriptionsAreAcceptedOrRefusedInOneLine) {
  const std::string stored = storedDescription();
  // A fixed seed, so that a failure comes back on the next run.
  std::mt19937 random(7);
  // A number from 0 to below - 1. The bound must not be zero, which is why the callers add 1 to
  // the size or check for an empty text first.
  const auto pick = [&](std::size_t below) { return static_cast<std::size_t>(random() % below); };
  // Fragments that strain the parser: numbers at and past the ends of 32 bits, bytes that are not
  // valid UTF-8, lone punctuation, and objects opened or closed out of place.
  const std::string insertions[] = {"99999999999999999999",
                                    "-2147483649",
                                    "2147483647",
                                    "-0",
                                    "\xC0\xAF",
                                    "\xFF",
                                    "\xED\xA0\x80",
                                    "\"",
                                    "\\",
                                    "=",
                                    ":",
                                    "object X: TButton\n",
                                    "end\n",
                                    "\n",
                                    "Unknown",
                                    "Button1Click",
                                    "\0",
                                    "\t",
                                    "#"};
  int accepted = 0, refused = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string text = stored;
    // One to three edits, each on the result of the one before, so a later edit may meet a text
    // already cut to nothing.
    for (int edits = 1 + static_cast<int>(pick(3)); edits > 0; --edits) {
      switch (pick(4)) {
        case 0:
          // The new length may be anything from zero to the full size; the full size leaves the
          // text as it was.
          text.resize(pick(text.size() + 1));  // truncated
          break;
        case 1:
          if (!text.empty()) text[pick(text.size())] ^= static_cast<char>(1 << pick(8));  // a bit flipped
          break;
        case 2:
          text.insert(pick(text.size() + 1), insertions[pick(std::size(insertions))]);
          break;
        default:
          // Takes out one to eight characters; erase stops at the end of the text if fewer are
          // left.
          if (!text.empty()) text.erase(pick(text.size()), 1 + pick(8));
      }
    }
    widgetSet.resources["TFORM1"] = text;
    try {
      // Only a FormDescriptionError counts as a refusal. Any other exception leaves the loop and
      // fails the test.
      TForm1 form(&application);
      ++accepted;
      EXPECT_NE(form.Button1, nullptr);
      EXPECT_NE(form.PaintBox1, nullptr);
    } catch (const ui::FormDescriptionError& error) {
      ++refused;
      const std::string message = error.what();
      // Fatal checks, so that the first bad message ends the test instead of repeating through the
      // remaining rounds.
      ASSERT_EQ(message.find('\n'), std::string::npos) << message;
      ASSERT_EQ(message.rfind("form description TFORM1, line ", 0), 0u) << message;
    }
  }
  std::printf("damaged descriptions: %d accepted, %d refused\n", accepted, refused);
  // Guards the test itself: if nothing were refused, the damage would not be reaching the parser.
  // The number accepted is only printed.
  EXPECT_GT(refused, 0);
}

// A death test starts the process again: not under node, which cannot.
#if GTEST_HAS_DEATH_TEST
TEST_F(MainForm, StartUpStopsWithOneLineOnABrokenDescription) {
  widgetSet.resources["TFORM1"] = replaced(storedDescription(), "TabOrder = 0", "TabOrder = zero");
  TForm1* form = nullptr;
  // The statement runs in a child process, so the form here stays null. The anchors at both ends
  // of the pattern make this one line all that the child may write to standard error.
  EXPECT_EXIT(application.CreateForm(form), testing::ExitedWithCode(1),
              "^newton-fractal: form description TFORM1, " + lineOf(storedDescription(), "TabOrder = 0") +
                  ": TabOrder must be a number\n$");
}

TEST_F(MainForm, StartUpStopsWithOneLineWhereTheWindowSystemRefusesTheWindow) {
  // The description stays intact, so the refused window is the only reason to stop.
  widgetSet.refuseWindows = true;
  TForm1* form = nullptr;
  EXPECT_EXIT(application.CreateForm(form), testing::ExitedWithCode(1),
              "^newton-fractal: the window system refused the window \"Form1\"\n$");
}
#endif

// Records whether the reference was already set while the form was built.
struct ProbeForm;
// Global because a form's constructor is given only its owner; this is the one way it can see the
// reference CreateForm was handed.
ProbeForm* probe = nullptr;
struct ProbeForm : ui::TForm {
  // True only if CreateForm stored the new object's address in the reference before running this
  // constructor.
  explicit ProbeForm(ui::TComponent* owner) : TForm(owner), referenceSetDuringConstruction(probe == this) {}
  bool referenceSetDuringConstruction;
};

// The description is in place, so the missing owner alone causes the error, and it is a
// logic_error, not a FormDescriptionError.
TEST_F(MainForm, NeedsAnApplicationAmongItsOwners) { EXPECT_THROW(TForm1 form(nullptr), std::logic_error); }

TEST_F(MainForm, CreateFormSetsTheReferenceFirstAndTheFirstFormIsMain) {
  application.CreateForm(probe);
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(probe->referenceSetDuringConstruction);
  EXPECT_EQ(application.MainForm(), probe);
  EXPECT_EQ(probe->Owner(), &application);
}

// The application owns the forms it creates: when it ends, they go, the
// main form with its components.
struct WatchedForm : ui::TForm {
  explicit WatchedForm(ui::TComponent* owner) : TForm(owner) {}
  ~WatchedForm() override { *destroyed = true; }
  // Set after CreateForm returns, since the constructor takes only the owner. The destructor
  // writes through it unchecked, so it must be set before the form goes.
  bool* destroyed = nullptr;
};

TEST(Application, DestroysTheFormsItCreatedWhenItEnds) {
  ui::MemoryWidgetSet widgetSet;
  // Outside the inner block, because the form writes to it while the application is being
  // destroyed.
  bool destroyed = false;
  {
    ui::TApplication application{widgetSet};
    WatchedForm* form = nullptr;
    application.CreateForm(form);
    form->destroyed = &destroyed;
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);
}

// A drawing narrower than the paint box leaves its last row unsent; the
// press sends it before the program waits for the next event.
TEST_F(MainForm, APressSendsAllItDrewBeforeItReturns) {
  TForm1* form = nullptr;
  application.CreateForm(form);
  ui::MemoryWindow& shown = window();
  for (const ui::TSize client : {kLayout.client, ui::TSize{300, 200}}) {
    shown.device.resize(client);
    shown.buttons.at(0).onClick();
    // Equal counts mean that no pixel was set after the last run of drawing ended, so nothing is
    // left waiting.
    EXPECT_EQ(shown.device.pixelsSetAtLastEnd(), shown.device.pixelsSet()) << client.width << " x " << client.height;
  }
}

TEST_F(MainForm, RunDrawsOnEveryPressAndEndsWhenTheFormCloses) {
  TForm1* form = nullptr;
  application.CreateForm(form);
  application.Initialize();
  ui::MemoryWindow& shown = window();
  // The picture is centred on half the client size, measured from the paint box's corner, and not
  // on the middle of the paint box.
  const auto centre = [&] {
    return shown.device.pixel(kLayout.paintBox.left + kLayout.client.width / 2,
                              kLayout.paintBox.top + kLayout.client.height / 2);
  };
  const auto press = [&] { shown.buttons.at(0).onClick(); };
  // Noted from inside the loop, because the window is hidden again by the time Run returns.
  bool wasVisible = false;
  // The loop takes these in order. The first press draws; the repaint erases the picture and
  // detaches the canvas; the second press must draw again from that state. The last entry must
  // stay unrun, since the close before it ends the loop.
  widgetSet.events = {
      [&] { wasVisible = shown.visible; },
      press,
      [&] { EXPECT_EQ(centre(), ui::clBlack); },
      [&] {
        shown.repaint({0, 0, kLayout.client.width, kLayout.client.height});
      },
      [&] { EXPECT_EQ(centre(), ui::MemoryDevice::kBackground) << "a repaint erases the picture"; },
      [&] { EXPECT_FALSE(form->PaintBox1->Canvas().Attached()); },
      press,
      [&] { EXPECT_EQ(centre(), ui::clBlack); },
      [&] { shown.requestClose(); },
      [&] { ADD_FAILURE() << "the loop went on after the main form closed"; },
  };
  application.Run();
  EXPECT_TRUE(wasVisible);
  EXPECT_FALSE(shown.visible);
  // The one left over is the entry that would have reported a failure.
  EXPECT_EQ(widgetSet.events.size(), 1u);
}

}  // namespace
