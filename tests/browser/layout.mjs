// Layout checks for the pages, run in the page at a given window size:
// what a reader sees as broken, measured from the laid-out boxes.
//
//   await page.setViewport({ width, height });
//   const faults = await layoutFaults(page, { floating, boxes, text });
//
// - the page is no wider than the window (no horizontal scroll bar);
// - `floating`: selectors of panels laid over the page (absolute, fixed or
//   sticky); no two that are shown overlap;
// - `boxes`: selectors of boxes (cards, panels) whose content, element or
//   text, stays inside them, or inside the scrolling box that holds it;
// - `text`: selectors whose words and numbers stay whole on one line, a
//   number with its unit too ("38.4 %", "3D"). Tokens with punctuation that
//   names and commands break at (+ = , : / -) are left out.
// Returns a list of faults, each a sentence; [] when the layout holds.
export const WIDTHS = [390, 1024, 1400, 1920];

export function layoutFaults(page, { floating = [], boxes = [], text = [] } = {}) {
  return page.evaluate((floating, boxes, textSelectors) => {
    const faults = [];
    const slack = 0.5;
    const describe = (node) => {
      const e = node.nodeType === Node.TEXT_NODE ? node.parentElement : node;
      const name = e.id ? `#${e.id}` : `${e.tagName.toLowerCase()}${e.className ? `.${String(e.className).split(' ')[0]}` : ''}`;
      const words = node.textContent.trim().slice(0, 40);
      return words ? `${name} "${words}"` : name;
    };
    const shown = (e) => {
      const r = e.getBoundingClientRect();
      return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility !== 'hidden';
    };

    const overflow = document.documentElement.scrollWidth - window.innerWidth;
    if (overflow > 0) faults.push(`the page is ${overflow} px wider than the window`);

    const panels = floating.flatMap((s) => [...document.querySelectorAll(s)]).filter(shown);
    for (let i = 0; i < panels.length; i++) {
      for (let j = i + 1; j < panels.length; j++) {
        const a = panels[i].getBoundingClientRect(), b = panels[j].getBoundingClientRect();
        const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
        const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
        if (w > slack && h > slack) faults.push(`${describe(panels[i])} and ${describe(panels[j])} overlap (${Math.round(w)} x ${Math.round(h)} px)`);
      }
    }

    // Along each axis, the box that holds a node: its nearest ancestor inside
    // `box` that does not let content show past its edge, else `box`. One
    // that scrolls along that axis holds anything (it is read by scrolling),
    // except that a box scrolling both ways (a panel) must still hold its
    // content's width: a line cut at a panel's edge is read by no one.
    const scrolls = (value) => value === 'auto' || value === 'scroll';
    const holderOf = (node, box, axis) => {
      const key = axis === 'x' ? 'overflowX' : 'overflowY';
      let e = node.parentElement;
      for (; e && e !== box; e = e.parentElement) if (getComputedStyle(e)[key] !== 'visible') break;
      if (!e) e = box;
      const style = getComputedStyle(e);
      const exempt = axis === 'y' ? scrolls(style.overflowY) : scrolls(style.overflowX) && !scrolls(style.overflowY);
      return exempt ? null : e.getBoundingClientRect();
    };
    const rectsOf = (node) => {
      if (node.nodeType !== Node.TEXT_NODE) return [node.getBoundingClientRect()];
      const range = document.createRange();
      range.selectNodeContents(node);
      return [...range.getClientRects()];
    };
    for (const box of boxes.flatMap((s) => [...document.querySelectorAll(s)]).filter(shown)) {
      const walker = document.createTreeWalker(box, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.nodeType === Node.TEXT_NODE ? !node.textContent.trim() : !shown(node)) continue;
        const x = holderOf(node, box, 'x'), y = holderOf(node, box, 'y');
        for (const r of rectsOf(node)) {
          if (r.width === 0) continue;
          const out = Math.max(x ? Math.max(x.left - r.left, r.right - x.right) : 0,
            y ? Math.max(y.top - r.top, r.bottom - y.bottom) : 0);
          if (out > slack) {
            faults.push(`${describe(node)} spills ${Math.round(out)} px out of ${describe(box)}`);
            break;
          }
        }
      }
    }

    // Words, numbers and a number with its unit: one line each.
    const token = /\d[\d.,]*\s(?:%|voxels|columns|MB|ms|s|trees)(?![\w])|[^\s]+/g;
    for (const root of textSelectors.flatMap((s) => [...document.querySelectorAll(s)]).filter(shown)) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.parentElement || !shown(node.parentElement)) continue;
        for (const m of node.textContent.matchAll(token)) {
          if (/[+=,:/\\-]/.test(m[0].replace(/^[\d.,]+$/, ''))) continue;
          const range = document.createRange();
          range.setStart(node, m.index);
          range.setEnd(node, m.index + m[0].length);
          const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
          if (lines.size > 1) faults.push(`"${m[0]}" in ${describe(node.parentElement)} is broken over ${lines.size} lines`);
        }
      }
    }
    return faults;
  }, floating, boxes, text);
}
