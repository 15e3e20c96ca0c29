/*
 * Turns a report template and its bound datasets into a PreparedReport of positioned drawing
 * commands. BuildPlan first reads a page's flat band list into a tree of data bands, then
 * PrepareEngine walks that tree record by record. A band passes through PrintBand, which runs its
 * handler, has Layout work out texts and heights, breaks the page if needed and has Emit write the
 * commands at the running position y_. The Report methods at the end hold the design, datasets and
 * handlers, run the engine on a copy of the design and keep the result only when the run succeeds.
 */
#include "Report.h"

#include <algorithm>
#include <unordered_map>

#include "CellValue.h"
#include "Expression.h"
#include "ReportError.h"
#include "TemplateFile.h"
#include "TextMeasure.h"
#include "platform/rtl/DateUtils.h"

namespace reportengine {

namespace {

// One grouping level of a data band. Footer stays null until a group footer band claims it, and a
// group without one simply closes silently.
struct GroupInfo {
    Band* Header = nullptr;
    Band* Footer = nullptr;
    std::shared_ptr<const Expression> Condition;
};

// A data band with everything printed around its records. The Band pointers point into the page's
// Bands vector, so no band may be added or removed while a plan is in use.
struct DataNode {
    Band* Data = nullptr;
    std::vector<Band*> Headers, Footers;
    std::vector<GroupInfo> Groups;  // outermost first
    std::vector<DataNode*> Children;
};

// Nodes owns the whole tree, while Roots and DataNode::Children only point into it. The
// unique_ptrs keep node addresses unchanged when Nodes grows and when the plan is moved into the
// engine's map.
struct PagePlan {
    ReportPage* Page = nullptr;
    Band* PageHeader = nullptr;
    Band* PageFooter = nullptr;
    Band* Title = nullptr;
    Band* Summary = nullptr;
    std::vector<DataNode*> Roots;
    std::vector<std::unique_ptr<DataNode>> Nodes;
};

// Reads the band order of a page into the nesting the engine walks: headers
// head the next data band, data bands nest by level (master, detail,
// subdetail), footers close the innermost open data band.
PagePlan BuildPlan(ReportPage& page) {
    PagePlan plan;
    plan.Page = &page;
    std::vector<Band*> pendingHeaders;
    std::vector<Band*> pendingGroups;
    std::vector<DataNode*> open;
    std::vector<std::pair<Band*, std::string>> linkedHeaders, linkedFooters;
    auto fail = [&](const std::string& what) { throw EReportError("Page " + page.Name + ": " + what); };
    for (auto& band : page.Bands) {
        switch (band.Kind) {
        case BandKind::PageHeader: plan.PageHeader = &band; break;
        case BandKind::PageFooter: plan.PageFooter = &band; break;
        case BandKind::ReportTitle: plan.Title = &band; break;
        case BandKind::ReportSummary: plan.Summary = &band; break;
        case BandKind::Child: break;
        case BandKind::Header:
            // A header that names its data band may stand before that band, so the link is
            // resolved after the loop, when the nodes exist. One without a name waits for the next
            // data band.
            if (!band.DataBand.empty()) linkedHeaders.push_back({&band, band.DataBand});
            else pendingHeaders.push_back(&band);
            break;
        case BandKind::GroupHeader:
            if (band.Condition.empty()) fail("group header " + band.Name + " has no condition");
            pendingGroups.push_back(&band);
            break;
        case BandKind::MasterData:
        case BandKind::DetailData:
        case BandKind::SubdetailData: {
            auto node = std::make_unique<DataNode>();
            node->Data = &band;
            node->Headers = std::move(pendingHeaders);
            pendingHeaders.clear();
            for (Band* g : pendingGroups) {
                GroupInfo gi;
                gi.Header = g;
                gi.Condition = std::make_shared<Expression>(Expression::Parse(g->Condition));
                node->Groups.push_back(std::move(gi));
            }
            pendingGroups.clear();
            while (!open.empty() && open.back()->Data->DataLevel() >= band.DataLevel()) open.pop_back();
            // Bands of the same or a deeper level have just been popped, so the top of the stack
            // is the parent. With levels 1, 2, 2 the second 2 pops the first and becomes its
            // sibling under 1; a further 1 empties the stack and becomes a new root.
            if (open.empty()) plan.Roots.push_back(node.get());
            else open.back()->Children.push_back(node.get());
            open.push_back(node.get());
            plan.Nodes.push_back(std::move(node));
            break;
        }
        case BandKind::GroupFooter: {
            // Points into a node's Groups vector, which is not resized once the node is stored in
            // the plan. A footer linked by name is looked up among data bands already read, so it
            // has to come after the data band of its group.
            GroupInfo* target = nullptr;
            if (!band.GroupHeader.empty()) {
                for (auto& n : plan.Nodes)
                    for (auto& g : n->Groups)
                        if (g.Header->Name == band.GroupHeader) target = &g;
            } else {
                // A footer without a name closes the innermost group still lacking one, looking
                // from the innermost open data band outwards. With groups A and B on one band, the
                // first footer goes to B and the second to A.
                for (auto it = open.rbegin(); it != open.rend() && !target; ++it)
                    for (auto g = (*it)->Groups.rbegin(); g != (*it)->Groups.rend(); ++g)
                        if (!g->Footer) {
                            target = &*g;
                            break;
                        }
            }
            if (!target) fail("group footer " + band.Name + " follows no group header");
            if (target->Footer) fail("group header " + target->Header->Name + " has two footers");
            target->Footer = &band;
            break;
        }
        case BandKind::Footer:
            if (!band.DataBand.empty()) {
                linkedFooters.push_back({&band, band.DataBand});
            } else {
                // An unlinked footer also closes its data band. After a master and its detail, the
                // first such footer belongs to the detail and the next one to the master.
                if (open.empty()) fail("footer " + band.Name + " follows no data band");
                open.back()->Footers.push_back(&band);
                open.pop_back();
            }
            break;
        }
    }
    auto findNode = [&](const std::string& name) -> DataNode* {
        for (auto& n : plan.Nodes)
            if (n->Data->Name == name) return n.get();
        // fail throws, so the return below is never reached and callers may use the result without
        // a null test.
        fail("no data band " + name);
        return nullptr;
    };
    // Linked headers and footers are appended, so they print after those that the band gained by
    // position.
    for (auto& [b, name] : linkedHeaders) findNode(name)->Headers.push_back(b);
    for (auto& [b, name] : linkedFooters) findNode(name)->Footers.push_back(b);
    return plan;
}

// An object of a band as laid out for one printing. Top and Height move with growing text while
// DesignBottom keeps the template's bottom edge, so Top + Height - DesignBottom tells how far the
// lower edge has moved down.
struct Placed {
    ReportObject* Obj = nullptr;
    Coord Top = 0, Height = 0;
    Coord DesignBottom = 0;
    std::vector<QString> Lines;
    std::string Text;
    CellHint Hint;
};

struct BandLayout {
    Coord Height = 0;
    std::vector<Placed> Items;  // in the band's object order
};

// A heading to print again at the top of a new page for as long as its data band or group is open.
// Owner and Group let RemoveReprint find the entry when that ends.
struct ReprintEntry {
    Band* B;
    const DataNode* Owner;
    int Group;  // -1 for a data band's header
    Coord XOffset = 0;  // the offset of the subreport it first printed in
};

}  // namespace

// Holds the state of one run and answers the names and fields that expressions ask for. Handlers
// may change bands and objects during a run, so the engine works on a Template given to it for the
// purpose, and its plans and style cache keep pointers into that Template.
class PrepareEngine : public IExpressionContext {
public:
    PrepareEngine(Report& r, Template& work, PreparedReport& out)
        : r_(r), t_(work), out_(out), fs_(r.FormatSettings()) {
        // Plans are built for hidden and subreport pages too, so a faulty band order on any page
        // throws here, before anything prints.
        for (auto& p : t_.Pages) plans_.emplace(p.Name, BuildPlan(p));
        // The time is read once, so DATE and TIME agree on all pages however long the run takes.
        runTime_ = r.fixedRunTime_ ? r.runTime_ : rtl::Now();
        // Pages already in the output count, so a report appended to 3 earlier pages numbers its
        // first page 4.
        pageNo_ = static_cast<int>(out_.Pages.size());
    }

    void Run() {
        for (auto& p : t_.Pages) {
            // Subreport pages print from within the band that holds them, through PrintBand, and
            // not as pages of their own.
            if (!p.Visible || t_.IsSubreportPage(p.Name)) continue;
            RunMainPage(plans_.at(p.Name));
        }
    }

    // ---- IExpressionContext ----
    rtl::Variant FieldValue(const std::string& dataSet, const std::string& field) override {
        IReportDataSet* ds = r_.DataSet(dataSet);
        if (!ds) throw EReportError("the dataset " + dataSet + " is not bound to the report");
        rtl::Variant v;
        if (!ds->FieldValue(field, v)) throw EReportError("the dataset " + dataSet + " has no field " + field);
        return v;
    }

    rtl::Variant NameValue(const std::string& name) override {
        // The built-in names are tested first, so a template variable of the same name is not
        // reached.
        if (name == "PAGE#") return rtl::Variant(static_cast<int32_t>(pageNo_));
        if (name == "LINE#") return rtl::Variant(static_cast<int32_t>(line_));
        // A TDateTime counts days, with the time as the fraction: 45000.75 gives 45000 for DATE
        // and 0.75, which is 18:00, for TIME.
        if (name == "DATE") return rtl::Variant(rtl::TDateTime(std::floor(runTime_.Val)));
        if (name == "TIME") return rtl::Variant(rtl::TDateTime(runTime_.Val - std::floor(runTime_.Val)));
        const ReportVariable* var = t_.FindVariable(name);
        rtl::Variant value;
        if (var && var->HasValue && !var->Value.empty()) {
            // A variable's expression can name other variables and so come back here. If A uses B
            // and B uses A, the second request for A finds its mark and throws instead of
            // recursing without end. The mark is taken off on failure as well, or a later use of
            // the variable would be refused.
            if (evaluating_.count(name)) throw EReportError("the variable " + name + " refers to itself");
            evaluating_.insert({name, true});
            try {
                value = Compiled(var->Value).Evaluate(*this);
            } catch (...) {
                evaluating_.erase(name);
                throw;
            }
            evaluating_.erase(name);
        } else if (var && var->HasValue) {
            value = rtl::Variant(std::string());
        }
        // The callback runs for declared variables as well, after their own value has been worked
        // out.
        if (r_.OnGetValue) r_.OnGetValue(name, value);
        // A declared variable may stay empty; a name that is neither declared nor given a value by
        // the callback is an error.
        if (!var && value.IsEmpty()) throw EReportError("unknown name " + name);
        return value;
    }

    const rtl::TFormatSettings& Settings() const override { return fs_; }

    int PageNumber() const { return pageNo_; }

    // Parses a text once and keeps it by its wording. The reference stays good while evaluation
    // adds further entries, because the map holds pointers and nothing is removed from it.
    const Expression& Compiled(const std::string& text) {
        auto it = exprCache_.find(text);
        if (it != exprCache_.end()) return *it->second;
        auto e = std::make_shared<Expression>(Expression::Parse(text));
        return *exprCache_.emplace(text, e).first->second;
    }

    // An empty name means that no handler is set, while a name without a registered handler stops
    // the run. Of the band, page and object, those that do not apply are passed as null.
    void CallHandler(const std::string& name, Band* b, ReportPage* p, ReportObject* o) {
        if (name.empty()) return;
        auto it = r_.handlers_.find(name);
        if (it == r_.handlers_.end())
            throw EReportError("The report names the handler " + name + ", which the report's owner has not registered");
        HandlerContext ctx{r_, name, b, p, o};
        it->second(ctx);
    }

private:
    // ---- pages ----
    void RunMainPage(PagePlan& plan) {
        main_ = &plan;
        // The page's handler runs before NewPage reads the paper and margins, so what it changes
        // there already holds for the first page.
        CallHandler(plan.Page->OnBeforePrint, nullptr, plan.Page, nullptr);
        NewPage();
        if (plan.Title) PrintBand(plan.Title);
        RunNodes(plan.Roots);
        if (plan.Summary) PrintBand(plan.Summary);
        EndPage();
    }

    // Prints a subreport's bands into the page being filled. main_ is left alone, so paper, page
    // header and page footer remain those of the main page, and the subreport's own are not
    // printed.
    void RunSubPage(PagePlan& plan) {
        CallHandler(plan.Page->OnBeforePrint, nullptr, plan.Page, nullptr);
        if (plan.Title) PrintBand(plan.Title);
        RunNodes(plan.Roots);
        if (plan.Summary) PrintBand(plan.Summary);
    }

    void NewPage() {
        const PageSpec& paper = main_->Page->Paper;
        PreparedPage page;
        page.Width = paper.Width();
        page.Height = paper.Height();
        page.Paper = paper;
        page.TemplatePage = main_->Page->Name;
        out_.Pages.push_back(std::move(page));
        ++pageNo_;
        y_ = paper.TopMargin;
        limit_ = paper.Height() - paper.BottomMargin;
        // Keeps the footer's design height free at the bottom. With a paper height of 2970, a
        // bottom margin of 100 and a footer of 50, bands may run down to 2820.
        if (main_->PageFooter && main_->PageFooter->Visible) limit_ -= main_->PageFooter->Height;
        inPageStart_ = true;
        // A page can begin inside a subreport: the page header keeps the main
        // page's place, and each reprinted heading the place it first had.
        const Coord xOffset = xOffset_;
        xOffset_ = 0;
        // Breaks are switched off for headings, since one that did not fit would call NewPage from
        // inside NewPage.
        if (main_->PageHeader) PrintBand(main_->PageHeader, false);
        // Copy: a reprinted band's handler may not change the stack under us.
        auto reprint = reprint_;
        for (const auto& e : reprint) {
            xOffset_ = e.XOffset;
            PrintBand(e.B, false);
        }
        xOffset_ = xOffset;
        inPageStart_ = false;
        // PrintBand breaks the page only when y_ is past this point, that is, when something
        // besides headings has printed. Without that, a band too tall for any page would leave a
        // page of bare headings before it.
        contentTop_ = y_;
    }

    // Prints the footer upwards from the bottom margin, whatever y_ is. It runs before NewPage
    // raises the page number, so the footer still shows the number of the page it closes. The
    // handler goes first because it may hide the footer.
    void EndPage() {
        Band* f = main_->PageFooter;
        if (!f) return;
        CallHandler(f->OnBeforePrint, f, nullptr, nullptr);
        if (!f->Visible) return;
        BandLayout lay = Layout(*f);
        const PageSpec& paper = main_->Page->Paper;
        Emit(lay, paper.Height() - paper.BottomMargin - lay.Height, 0);
    }

    void BreakPage() {
        EndPage();
        NewPage();
    }

    // ---- data ----
    void RunNodes(const std::vector<DataNode*>& nodes) {
        for (DataNode* n : nodes) RunNode(*n);
    }

    // The group conditions evaluated on the dataset's current record, outermost first. The marker
    // for null keeps a null value and an empty string in separate groups.
    std::vector<std::string> GroupValues(const DataNode& n) {
        std::vector<std::string> vals;
        vals.reserve(n.Groups.size());
        for (const auto& g : n.Groups) {
            rtl::Variant v = g.Condition->Evaluate(*this);
            vals.push_back(v.IsNull() ? std::string("\x01null") : v.AsString());
        }
        return vals;
    }

    // Index of the outermost group whose value differs, or the number of groups when none does.
    // Both lists must come from the same node, because b is read at the indexes of a.
    static size_t FirstChange(const std::vector<std::string>& a, const std::vector<std::string>& b) {
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return i;
        return a.size();
    }

    // Drops an owner's entries from the given group inwards. Column headers carry Group -1, so
    // they survive a call with 0 or more and go only with a negative fromGroup, which drops all of
    // the owner's entries.
    void RemoveReprint(const DataNode* owner, int fromGroup) {
        reprint_.erase(std::remove_if(reprint_.begin(), reprint_.end(),
                                      [&](const ReprintEntry& e) {
                                          return e.Owner == owner && (fromGroup < 0 ? true : e.Group >= fromGroup);
                                      }),
                       reprint_.end());
    }

    // Prints one data band with its headers, groups, detail bands and footers, from the first
    // record to the last. A detail band comes through here once for each record of its master and
    // starts its dataset again with First. Without a dataset the band prints RowCount times.
    void RunNode(DataNode& n) {
        Band& band = *n.Data;
        IReportDataSet* ds = nullptr;
        if (!band.DataSet.empty()) {
            ds = r_.DataSet(band.DataSet);
            if (!ds) throw EReportError("The band " + band.Name + " reads the dataset " + band.DataSet +
                                        ", which is not bound to the report");
        }
        int rows = 0;
        auto eof = [&] { return ds ? ds->Eof() : rows >= band.RowCount; };
        if (ds) ds->First();
        // Leaving before the headers means that a band without records prints no headers and no
        // footers either.
        if (eof()) return;

        for (Band* h : n.Headers) {
            PrintBand(h);
            // Registered after printing: were it listed earlier, a page break made by the header
            // itself would print it twice on the new page.
            if (h->ReprintOnNewPage) reprint_.push_back({h, &n, -1, xOffset_});
        }
        // LINE# counts within one data band. The master's count is put back at the end, so its
        // later bands do not show the detail's last number.
        const int savedLine = line_;
        int line = 0;
        std::vector<std::string> last;
        std::vector<std::string> current;
        bool first = true;
        if (!n.Groups.empty()) current = GroupValues(n);
        while (!eof()) {
            if (!n.Groups.empty()) {
                // The first record opens all groups. After that a change reopens the changed group
                // and those inside it: from (N, 1) to (N, 2) prints the second header alone, from
                // (N, 2) to (S, 2) prints both.
                size_t k = first ? 0 : FirstChange(current, last);
                for (size_t i = k; i < n.Groups.size(); ++i) {
                    Band* gh = n.Groups[i].Header;
                    auto where = PrintBand(gh);
                    // A hidden header returns page -1 and gets no outline entry. Levels continue
                    // through nested bands: a master with 2 groups gives levels 0 and 1, and a
                    // group of its detail gets 2, because groupDepth_ is raised by 2 while the
                    // children run.
                    if (where.first >= 0) {
                        std::string text = gh->OutlineText.empty() ? current[i]
                                                                   : FormatValue(Compiled(gh->OutlineText).Evaluate(*this),
                                                                                 {}, fs_);
                        out_.Outline.push_back({text, groupDepth_ + static_cast<int>(i), where.first, where.second});
                    }
                    if (gh->ReprintOnNewPage) reprint_.push_back({gh, &n, static_cast<int>(i), xOffset_});
                }
                last = current;
            }
            first = false;
            line_ = ++line;
            groupDepth_ += static_cast<int>(n.Groups.size());
            PrintBand(&band);
            RunNodes(n.Children);
            groupDepth_ -= static_cast<int>(n.Groups.size());
            line_ = line;
            if (ds) ds->Next();
            else ++rows;
            if (!n.Groups.empty()) {
                // Starting at 0 closes all groups when the data has ended. Otherwise the record
                // just reached is compared with the one just printed, and its values stay in
                // current for the headers of the next round.
                size_t k = 0;
                bool atEnd = eof();
                if (!atEnd) {
                    current = GroupValues(n);
                    k = FirstChange(current, last);
                }
                if (k < n.Groups.size()) {
                    // Footers print on the group's own last record.
                    bool back = !atEnd && ds;
                    // The dataset already stands on the next group's first record. Stepping back
                    // lets fields in the footer show the closing group, and the Next below must
                    // undo it or a record would print twice.
                    if (back) ds->Prior();
                    // Closes from the innermost group outwards; with 3 groups and k = 1 it takes
                    // 2, then 1. The heading leaves the reprint list first, so a footer that moves
                    // to a new page does not bring back the heading of a group that is ending.
                    for (size_t i = n.Groups.size(); i-- > k;) {
                        RemoveReprint(&n, static_cast<int>(i));
                        if (n.Groups[i].Footer) PrintBand(n.Groups[i].Footer);
                    }
                    if (back) ds->Next();
                }
            }
        }
        line_ = savedLine;
        // Here the headers are still on the reprint list, so a footer that falls on a new page
        // gets its column headings above it.
        for (Band* f : n.Footers) PrintBand(f);
        RemoveReprint(&n, -1);
    }

    // ---- bands ----
    // Prints a band at the current position, breaking the page first when it
    // does not fit; returns the page index and top where it printed (-1 when hidden).
    std::pair<int, Coord> PrintBand(Band* b, bool allowBreak = true) {
        // The handler runs before the test because it may show or hide the band. A hidden band
        // also prints neither its subreports nor its child band.
        CallHandler(b->OnBeforePrint, b, nullptr, nullptr);
        if (!b->Visible) return {-1, 0};
        // This break comes before Layout, so texts in the band that use PAGE# get the new page's
        // number.
        if (allowBreak && b->StartNewPage && y_ > contentTop_) BreakPage();
        BandLayout lay = Layout(*b);
        if (allowBreak && y_ + lay.Height > limit_ && y_ > contentTop_) BreakPage();
        // Taken now, because a subreport or child band below may add pages while the caller needs
        // the place where this band began.
        const int page = static_cast<int>(out_.Pages.size()) - 1;
        const Coord top = y_;
        Emit(lay, top, xOffset_);
        y_ = top + lay.Height;

        for (const auto& o : b->Objects) {
            if (o.Kind != ObjectKind::Subreport || !o.Visible) continue;
            auto it = plans_.find(o.SubPage);
            if (it == plans_.end()) throw EReportError("The subreport " + o.Name + " names no page " + o.SubPage);
            // The counter stops a page that contains itself, directly or through others; 16 levels
            // are allowed and the next one throws.
            if (++subDepth_ > 16) throw EReportError("Subreports nest too deeply at " + o.Name);
            const int pagesBefore = pageNo_;
            // The subreport starts at its object's place in the band, and its bands are shifted
            // right by the object's Left, on top of the shift of any subreport around it.
            y_ = top + o.Top;
            xOffset_ += o.Left;
            RunSubPage(it->second);
            xOffset_ -= o.Left;
            --subDepth_;
            // The free space below the subreport in the band is kept under its real end. In a band
            // of 100 with a subreport at 20 of height 30, tail is 50: content ending at top + 200
            // puts y_ at top + 250, and content ending at top + 40 gives top + 100, the band's own
            // height. After a page break top belongs to an earlier page, so only y_ + tail counts.
            Coord tail = std::max<Coord>(0, lay.Height - (o.Top + o.Height));
            y_ = pageNo_ == pagesBefore ? std::max(top + lay.Height, y_ + tail) : y_ + tail;
        }
        if (!b->ChildBand.empty()) {
            Band* child = t_.FindBand(b->ChildBand);
            if (!child) throw EReportError("The band " + b->Name + " names no child band " + b->ChildBand);
            if (++childDepth_ > 32) throw EReportError("The child bands of " + b->Name + " form a loop");
            // The child is a band of its own for page breaks, so it may move to the next page
            // while its parent stays on this one.
            PrintBand(child, allowBreak);
            --childDepth_;
        }
        return {page, top};
    }

    // Works out an object's text. The data field is used only when the object has no text, and a
    // text without '[' is returned as it is. Split texts are cached by their wording, so a text
    // set by a handler gets an entry of its own.
    std::string Expand(ReportObject& o, CellHint& hint) {
        hint = {};
        if (o.Text.empty() && !o.DataField.empty()) {
            rtl::Variant v = FieldValue(o.DataSet, o.DataField);
            SetHint(hint, v, o.Format);
            return FormatValue(v, o.Format, fs_);
        }
        if (o.Text.find('[') == std::string::npos) return o.Text;
        auto it = pieceCache_.find(o.Text);
        if (it == pieceCache_.end()) it = pieceCache_.emplace(o.Text, SplitText(o.Text)).first;
        const auto& pieces = it->second;
        std::string out;
        for (const auto& p : pieces) {
            if (!p.IsExpression) {
                out += p.Literal;
                continue;
            }
            rtl::Variant v = p.Expr->Evaluate(*this);
            // A number is passed on only when the whole text is one expression. In "[Amount]" the
            // cell is the value itself; in "Total: [Amount]" it is just a part of the text.
            if (pieces.size() == 1) SetHint(hint, v, o.Format);
            out += FormatValue(v, o.Format, fs_);
        }
        return out;
    }

    void SetHint(CellHint& hint, const rtl::Variant& v, const DisplayFormat& fmt) {
        if (v.IsNumeric() && !v.IsNull()) {
            hint.Kind = CellKind::Number;
            hint.Number = v.AsDouble();
            hint.NumberFormat = SheetNumberFormat(fmt);
        }
    }

    // Works out what a band will print and how tall it gets, without writing anything, so that
    // PrintBand can still break the page. Growing comes first, then shifting, then the band's
    // height, and last the objects that fill that height; each step uses the result of the one
    // before.
    BandLayout Layout(Band& b) {
        BandLayout lay;
        lay.Items.reserve(b.Objects.size());
        bool anyGrew = false;
        for (auto& o : b.Objects) {
            if (o.Kind == ObjectKind::Subreport) continue;
            // An object's handler runs before its text is expanded, so a new text or visibility
            // already counts for this record.
            CallHandler(o.OnBeforePrint, &b, nullptr, &o);
            if (!o.Visible) continue;
            Placed p;
            p.Obj = &o;
            p.Top = o.Top;
            p.Height = o.Height;
            p.DesignBottom = o.Top + o.Height;
            if (o.Kind == ObjectKind::Text) {
                p.Text = Expand(o, p.Hint);
                // Expand gave no number, so the finished text is tried as one; that way a figure
                // typed or set as text still reaches exports as a number.
                if (p.Hint.Kind == CellKind::None && !p.Text.empty()) {
                    double d;
                    std::string pattern;
                    if (NumberFromText(p.Text, fs_, d, pattern)) {
                        p.Hint.Kind = CellKind::Number;
                        p.Hint.Number = d;
                        // A text with a number format of its own keeps that
                        // format for every value, small ones included.
                        const std::string own = SheetNumberFormat(o.Format);
                        p.Hint.NumberFormat = own.empty() ? pattern : own;
                    } else {
                        p.Hint.Kind = CellKind::Text;
                    }
                }
                if (!p.Text.empty()) {
                    p.Lines = measurer_.Wrap(o.Font, QString::fromStdString(p.Text),
                                             std::max<Coord>(1, o.Width - 2 * o.PaddingX), o.WordWrap);
                    if (o.Stretch == StretchMode::Grow) {
                        // 3 lines of 40 with a padding of 5 need 3 * 40 + 2 * 5 = 130, so a box of
                        // 50 grows to 130. A box taller than needed keeps its height.
                        Coord need = static_cast<Coord>(p.Lines.size()) * measurer_.Metrics(o.Font).LineHeight +
                                     2 * o.PaddingY;
                        if (need > p.Height) {
                            p.Height = need;
                            anyGrew = true;
                        }
                    }
                }
            }
            lay.Items.push_back(std::move(p));
        }
        if (anyGrew) Shift(lay);
        // The design height is the minimum. It rises only when the band may stretch, to the lowest
        // edge of its objects.
        lay.Height = b.Height;
        if (b.Stretch)
            for (const auto& p : lay.Items) lay.Height = std::max(lay.Height, p.Top + p.Height);
        // Runs once the band's height is final: in a band of 130 an object at Top 10 is drawn out
        // to a height of 120.
        for (auto& p : lay.Items)
            if (p.Obj->Stretch == StretchMode::MaxHeight && lay.Height - p.Top > p.Height) p.Height = lay.Height - p.Top;
        return lay;
    }

    // Moves objects down below the objects above them that grew.
    static void Shift(BandLayout& lay) {
        // Sorted by design position, so an object's upper neighbours have their final Top when it
        // is reached and a shift passes down the band. If a box at 0 grows from 50 to 80, one at
        // 50 moves to 80, and a box of 20 there pushes the one at 70 to 100.
        std::vector<Placed*> order;
        for (auto& p : lay.Items) order.push_back(&p);
        std::stable_sort(order.begin(), order.end(), [](Placed* a, Placed* b) { return a->Obj->Top < b->Obj->Top; });
        for (size_t i = 0; i < order.size(); ++i) {
            Placed& o = *order[i];
            if (o.Obj->Shift == ShiftMode::Never) continue;
            Coord shift = 0;
            for (size_t j = 0; j < i; ++j) {
                const Placed& g = *order[j];
                // Counts growth and shift together, so the largest value among the objects above
                // is enough and they need not be added up.
                Coord moved = g.Top + g.Height - g.DesignBottom;
                if (moved <= 0 || g.DesignBottom > o.Obj->Top) continue;
                bool overlapX = g.Obj->Left < o.Obj->Left + o.Obj->Width && o.Obj->Left < g.Obj->Left + g.Obj->Width;
                if (!overlapX) continue;
                // In this mode an object stays put while the gap above it takes up the growth: a
                // box grown to end at 80 does not move one that starts at 100.
                if (o.Obj->Shift == ShiftMode::WhenOverlapped && g.Top + g.Height <= o.Obj->Top) continue;
                shift = std::max(shift, moved);
            }
            o.Top = o.Obj->Top + shift;
        }
    }

    uint16_t StyleOf(const ReportObject& o) {
        TextStyle s;
        s.Font = o.Font;
        s.HAlignment = o.HAlignment;
        s.VAlignment = o.VAlignment;
        s.Frame = o.Frame;
        s.Filled = o.Filled;
        s.FillColor = o.FillColor;
        s.PaddingX = o.PaddingX;
        s.PaddingY = o.PaddingY;
        if (o.Kind == ObjectKind::Text) {
            auto m = measurer_.Metrics(o.Font);
            s.LineHeight = m.LineHeight;
            s.Ascent = m.Ascent;
        } else {
            // Fonts play no part outside texts. Clearing them lets frames and lines that look
            // alike share one style.
            s.Font = FontSpec();
        }
        auto it = styleCache_.find(&o);
        // A handler may have changed the object's look since it last printed, so the remembered
        // index counts only if that style is still equal.
        if (it != styleCache_.end() && out_.Styles[it->second] == s) return it->second;
        uint16_t idx = out_.AddStyle(s);
        styleCache_[&o] = idx;
        return idx;
    }

    // Writes a laid-out band to the last page. A layout can be emitted only once, because the
    // hints are moved out of it. In the switch, continue skips the object altogether, while break
    // goes on to add its command.
    void Emit(BandLayout& lay, Coord top, Coord xOffset) {
        PreparedPage& page = out_.Pages.back();
        const Coord left = main_->Page->Paper.LeftMargin + xOffset;
        for (auto& p : lay.Items) {
            ReportObject& o = *p.Obj;
            Command c;
            c.X = left + o.Left;
            c.Y = top + p.Top;
            c.W = o.Width;
            c.H = p.Height;
            switch (o.Kind) {
            case ObjectKind::Text: {
                if (p.Text.empty() && !o.Frame.Any() && !o.Filled) continue;
                c.Kind = CommandKind::Text;
                c.Style = StyleOf(o);
                for (size_t i = 0; i < p.Lines.size(); ++i) {
                    if (i) c.Text += '\n';
                    c.Text += p.Lines[i].toStdString();
                }
                c.Hint = std::move(p.Hint);
                break;
            }
            case ObjectKind::Line:
                c.Kind = CommandKind::Line;
                c.Style = StyleOf(o);
                break;
            case ObjectKind::Picture: {
                if (o.DataField.empty()) continue;
                // The picture is read here and not in Layout, so the dataset must still stand on
                // the band's record.
                rtl::Variant v = FieldValue(o.DataSet, o.DataField);
                if (v.IsNull() || v.IsEmpty()) continue;
                std::string bytes = v.AsString();
                if (bytes.empty()) continue;
                c.Kind = CommandKind::Image;
                c.Image = out_.AddImage(bytes);
                c.Center = o.Center;
                c.KeepAspect = o.KeepAspect;
                if (o.Frame.Any()) {
                    // The frame travels as an empty text box over the picture.
                    Command frame = c;
                    frame.Kind = CommandKind::Rect;
                    frame.Style = StyleOf(o);
                    frame.Image = -1;
                    page.Commands.push_back(std::move(c));
                    page.Commands.push_back(std::move(frame));
                    continue;
                }
                break;
            }
            case ObjectKind::Subreport: continue;
            }
            page.Commands.push_back(std::move(c));
        }
    }

    Report& r_;
    Template& t_;
    PreparedReport& out_;
    const rtl::TFormatSettings& fs_;
    // Both main_ and the running subreport refer to plans inside this map, so it is not changed
    // after the constructor.
    std::map<std::string, PagePlan> plans_;
    PagePlan* main_ = nullptr;
    TextMeasurer measurer_;
    rtl::TDateTime runTime_;
    int pageNo_ = 0;
    int line_ = 0;
    int groupDepth_ = 0;
    int subDepth_ = 0;
    int childDepth_ = 0;
    // Page coordinates: y_ is where the next band goes, limit_ the lowest edge a band may reach,
    // contentTop_ the end of the headings. xOffset_ is the total shift of the subreports now open.
    Coord y_ = 0, limit_ = 0, contentTop_ = 0, xOffset_ = 0;
    bool inPageStart_ = false;
    // Entries stand in the order in which they printed, so outer headings come before inner ones
    // on a new page.
    std::vector<ReprintEntry> reprint_;
    std::unordered_map<std::string, std::vector<TextPiece>> pieceCache_;
    std::unordered_map<std::string, std::shared_ptr<Expression>> exprCache_;
    std::unordered_map<const ReportObject*, uint16_t> styleCache_;
    std::map<std::string, bool> evaluating_;
};

// ---- HandlerContext ----

ReportObject& HandlerContext::Object(const std::string& name) {
    ReportObject* o = Sender.FindObject(name);
    if (!o) throw EReportError("The report has no object " + name);
    return *o;
}

// During a preparation this changes the working copy, so the text stays for later records until it
// is set again, and the design keeps its own.
void HandlerContext::SetText(const std::string& objectName, const std::string& text) { Object(objectName).Text = text; }

rtl::Variant HandlerContext::Field(const std::string& dataSet, const std::string& field) {
    IReportDataSet* ds = Sender.DataSet(dataSet);
    if (!ds) throw EReportError("The dataset " + dataSet + " is not bound to the report");
    rtl::Variant v;
    if (!ds->FieldValue(field, v)) throw EReportError("The dataset " + dataSet + " has no field " + field);
    return v;
}

int HandlerContext::PageNumber() const { return Sender.PageNumber(); }

// ---- Report ----

Report::Report() = default;
Report::~Report() = default;

void Report::LoadFromFile(const std::string& path) {
    // A load that throws leaves both the previous design and its file name in place.
    design_ = LoadTemplateFile(path);
    fileName_ = path;
}

void Report::SaveToFile(const std::string& path) const { SaveTemplateFile(design_, path); }

void Report::LoadFromXml(const std::string& xml) { design_ = TemplateFromXml(xml); }

void Report::SetDataSet(const std::string& userName, IReportDataSet* dataSet) {
    // An adapter made by BindDataSet under this name is no longer needed. The pointer given here
    // is not owned, so the dataset must outlive its binding; null removes the binding.
    adapters_.erase(userName);
    if (dataSet) dataSets_[userName] = dataSet;
    else dataSets_.erase(userName);
}

void Report::BindDataSet(const std::string& userName, data::TDataSet& dataSet) {
    auto adapter = std::make_unique<DataSetAdapter>(dataSet);
    // Moving the unique_ptr does not move the adapter, so the pointer stored first stays valid. It
    // also replaces the pointer to an older adapter before that one is destroyed.
    dataSets_[userName] = adapter.get();
    adapters_[userName] = std::move(adapter);
}

IReportDataSet* Report::DataSet(const std::string& userName) const {
    auto it = dataSets_.find(userName);
    return it == dataSets_.end() ? nullptr : it->second;
}

void Report::SetHandler(const std::string& name, ReportHandler handler) {
    // An empty handler removes the entry, after which a template that still names it fails in
    // CallHandler.
    if (handler) handlers_[name] = std::move(handler);
    else handlers_.erase(name);
}

void Report::SetFormatSettings(const rtl::TFormatSettings& fs) { settings_ = std::make_unique<rtl::TFormatSettings>(fs); }

const rtl::TFormatSettings& Report::FormatSettings() const { return settings_ ? *settings_ : rtl::FormatSettings(); }

// Prepares the report from the design. Handlers change work and the pages collect in next, so
// after an exception design_ and the previous prepared_ are as before. With clearLastReport false
// the new pages follow the earlier ones. A handler cannot start a second preparation, because
// engine_ is set by then.
bool Report::PrepareReport(bool clearLastReport) {
    if (engine_) throw EReportError("The report is already being prepared");
    Template work = design_;
    PreparedReport next = clearLastReport ? PreparedReport() : prepared_;
    next.Title = design_.Title;
    next.Author = design_.Export.PdfAuthor;
    next.Subject = design_.Export.PdfSubject;
    PrepareEngine engine(*this, work, next);
    // Both pointers refer to local variables and must be cleared on either way out. A plan that
    // cannot be built throws in the constructor above, before they are set.
    engine_ = &engine;
    work_ = &work;
    try {
        engine.Run();
    } catch (...) {
        engine_ = nullptr;
        work_ = nullptr;
        throw;
    }
    engine_ = nullptr;
    work_ = nullptr;
    prepared_ = std::move(next);
    return !prepared_.Pages.empty();
}

ReportObject* Report::FindObject(const std::string& name) {
    // While a report is being prepared this finds the object in the working copy, which is how
    // handlers reach what is about to print.
    if (work_) return work_->FindObject(name);
    return design_.FindObject(name);
}

rtl::Variant Report::Calc(const std::string& expression) {
    // During a run the expression sees the current page, line and records, and its parsed form is
    // cached with the others.
    if (engine_) return engine_->Compiled(expression).Evaluate(*engine_);
    // Outside a preparation: fields and variables as they stand now.
    Template work = design_;
    PreparedReport scratch;
    // This engine only supplies names and fields and never runs. PAGE# and LINE# are 0 here, and a
    // template whose bands cannot be planned throws.
    PrepareEngine engine(*this, work, scratch);
    return Expression::Parse(expression).Evaluate(engine);
}

int Report::PageNumber() const { return engine_ ? engine_->PageNumber() : 0; }

}  // namespace reportengine
