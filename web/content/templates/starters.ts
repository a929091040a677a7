// The built-in starter templates. They are never stored unless a user adds one
// to the workspace.

export interface StarterTemplate {
  id: string;
  name: string;
  icon: string;
  /** The title of a page made from it; "{{date}}" is filled in. */
  defaultTitle: string;
  description: string;
  markdown: string;
}

type Section = [heading: string, follow: "empty" | "bullet" | "todo"];

const FOLLOW = { empty: "<br>", bullet: "-", todo: "- [ ] <br>" } as const;

const body = (sections: Section[]): string =>
  sections.map(([heading, follow]) => `## ${heading}\n\n${FOLLOW[follow]}\n`).join("\n");

export const STARTER_TEMPLATES: readonly StarterTemplate[] = [
  {
    id: "meeting-notes",
    name: "Meeting Notes",
    icon: "\u{1F4DD}",
    defaultTitle: "Meeting Notes — {{date}}",
    description: "Capture attendees, agenda, discussion notes, and follow-up action items.",
    markdown: body([
      ["Attendees", "bullet"],
      ["Agenda", "bullet"],
      ["Notes", "bullet"],
      ["Action items", "todo"],
    ]),
  },
  {
    id: "brainstorm",
    name: "Brainstorm",
    icon: "\u{1F4A1}",
    defaultTitle: "Brainstorm — {{date}}",
    description: "Frame a question, collect ideas freely, and record decisions and next steps.",
    markdown: body([
      ["Question to answer", "empty"],
      ["Ideas", "bullet"],
      ["Decisions & next steps", "todo"],
    ]),
  },
  {
    id: "project-brief",
    name: "Project Brief",
    icon: "\u{1F3AF}",
    defaultTitle: "Project Brief",
    description: "Align on overview, goals, scope, key milestones, and open questions.",
    markdown: body([
      ["Overview", "empty"],
      ["Goals", "bullet"],
      ["Scope", "bullet"],
      ["Milestones", "todo"],
      ["Open questions", "bullet"],
    ]),
  },
  {
    id: "weekly-review",
    name: "Weekly Review",
    icon: "\u{1F4C5}",
    defaultTitle: "Weekly Review — {{date}}",
    description: "Reflect on highlights, what worked, what to improve, and next week’s priorities.",
    markdown: body([
      ["Highlights", "bullet"],
      ["What worked", "bullet"],
      ["What to improve", "bullet"],
      ["Priorities for next week", "todo"],
    ]),
  },
];

export function getStarterTemplate(id: string): StarterTemplate | undefined {
  return STARTER_TEMPLATES.find((s) => s.id === id);
}
