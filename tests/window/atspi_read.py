#!/usr/bin/python3
"""What a screen reader reads of the combo boxes of one application over AT-SPI.

    atspi_read.py PID

Finds the application with that process id on the accessibility bus and prints one line
for each combo box under it, in the order of the tree:

    LABEL<TAB>NAME<TAB>SELECTED<TAB>TEXT

LABEL is the names of the combo box's labelled-by targets joined by "+", NAME its
accessible name, SELECTED the names of the items of its list that carry the selected
state, joined by "+", and TEXT the text of its editable text part ("-" for a box without
one). Fails when the application is not there.
"""

import sys

import pyatspi


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def labels(box):
    out = []
    for relation in box.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            out += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return "+".join(out)


def line(box):
    selected = []
    text = "-"
    for part in box:
        if part.getRole() == pyatspi.ROLE_LIST:
            selected += [i.name for i in part if i.getState().contains(pyatspi.STATE_SELECTED)]
        elif part.getRole() == pyatspi.ROLE_TEXT:
            t = part.queryText()
            text = t.getText(0, t.characterCount)
    return "\t".join([labels(box), box.name, "+".join(selected), text])


def walk(node, out):
    if node.getRole() == pyatspi.ROLE_COMBO_BOX:
        out.append(line(node))
    for child in node:
        if child is not None:
            walk(child, out)


def main():
    app = application(int(sys.argv[1]))
    if app is None:
        sys.exit("no application with process id %s on the accessibility bus" % sys.argv[1])
    out = []
    walk(app, out)
    sys.stdout.write("".join(l + "\n" for l in out))


main()
