import { useParams } from "react-router";
import { ProjectNotFoundScreen } from "./ErrorScreens";
import { ProjectView } from "../project/ProjectView";

const docIdPattern = /^[0-9a-f]{12}$/;

export function ProjectRoute() {
  const { docId = "" } = useParams();
  if (!docIdPattern.test(docId)) return <ProjectNotFoundScreen />;
  return <ProjectView key={docId} docId={docId} />;
}
