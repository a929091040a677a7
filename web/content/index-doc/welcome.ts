// The welcome page's Markdown, written into the page body by the caller.

export function welcomeMarkdown(canvasId: string): string {
  return `Your notes stay on this device first, so Norvane is fast and works offline. This page is a short tour: tick off the steps as you go, and delete the page when you're done.

## Try it

- [ ] Type "/" on an empty line to add any kind of block
- [ ] Type "[[" to link to another page
- [ ] Press ⌘K (Ctrl+K on Windows and Linux) to search everything
- [ ] Open the Welcome canvas and move a note around
- [ ] Type "/database" to make your first database
- [ ] Open today's journal from the sidebar

## Your folders

Your workspace starts with the PARA folders:

- **Projects** hold work with a goal and an end date.
- **Areas** hold ongoing responsibilities, such as health, finances or a team.
- **Resources** hold topics and reference material you want to keep.
- **Archives** hold whatever is finished or no longer active.

They are ordinary folders: rename, move or delete them as you like.

## Capture first, sort later

New pages land in the **Inbox**. Write things down the moment they come up, and move them to the right place when you have time.

## Daily notes

**Journals** in the sidebar gives you one page per day. Use it for meeting notes, plans and whatever is on your mind today.

## Pages and databases

A page is made of blocks: text, headings, lists, to-dos, tables, code, images and more. Databases keep structured information in tables and boards, and every row of a database is a page of its own.

## Canvases

A canvas is an open board for notes, shapes, pictures and connectors. Start with the [Welcome canvas](qv:page:${canvasId}).

## Export and import

Everything can be exported from Settings, Import & export, and you can bring in notes from Obsidian, Notion and AFFiNE there too.
`;
}
